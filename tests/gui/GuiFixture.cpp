#include "GuiFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include "app/gui/ArkletoApp.h"
#include "config/SettingsPaths.h"
#include "ui/frame/SplashWnd.h"

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

void GuiFixture::SetUp() {
    AppFixture::SetUp();
    InstallViewer();
    CSplashWnd::EnableSplash(false);
}

void GuiFixture::TearDown() {
    CSplashWnd::EnableSplash(true);
    AppFixture::TearDown();
}

void GuiFixture::UsePresenter() {
    SetMessagePresenter(&m_presenter);
}

std::unique_ptr<CArkletoApp> GuiFixture::StartApp(const std::vector<std::string>& args,
                                                  StartOutcome* outcome) {
    auto app = std::make_unique<CArkletoApp>();
    app->SetQuitOnClose(false);
    UsePresenter();
    const StartOutcome result = app->Start(args);
    if (outcome != nullptr)
        *outcome = result;
    return app;
}

std::string GuiFixture::WindowSettingsPath() const {
    std::string path;
    GetWindowsSettingsPath(path);
    return path;
}
