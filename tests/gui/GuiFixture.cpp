/*
 * Runs the program inside the test process and turns its Qt event loop by hand, so a test can
 * issue a command and poll for the effect. SetUp prepares the environment, StartApp builds the
 * application with the recording presenter in place, and ConnectBox needs that started application
 * to log in through the connect dialog.
 */
#include "GuiFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <cstring>

#include "WhenShown.h"
#include "app/CommandIds.h"

#include "app/gui/ArkletoApp.h"
#include "config/AppSettings.h"
#include "config/SettingsPaths.h"
#include "session/FtpSession.h"
#include "ui/frame/SplashWnd.h"
#include "ui/printer/ConnectDlg.h"

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with ms at
    // 0.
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
    // Comes after construction, because an application installs its own presenter, and before
    // Start, so start-up messages are recorded.
    UsePresenter();
    const StartOutcome result = app->Start(args);
    if (outcome != nullptr)
        *outcome = result;
    return app;
}

std::string GuiFixture::WindowSettingsPath() const {
    std::string path;
    (void)GetWindowsSettingsPath(path);
    return path;
}

void GuiFixture::ConnectBox(CArkletoApp& app, const std::string& address) {
    PrinterEntry printer{};
    std::strcpy(printer.name, "MFP1");
    // The zeroed entry and the size less one keep the address terminated; a longer one is cut.
    std::strncpy(printer.address, address.c_str(), sizeof printer.address - 1);
    ASSERT_TRUE(app.Core().Settings().AddressBook().Add(printer));
    WhenShown<CConnectDlg>([](CConnectDlg* dialog) {
        dialog->PasswordEdit()->setText(QStringLiteral("box"));
        dialog->accept();
    });
    app.OnCommand(kCmdConnect);
    ASSERT_EQ(app.Core().Session().IsLoggedIn(), 1)
        << (m_presenter.texts.empty() ? "" : m_presenter.texts[0]);
}
