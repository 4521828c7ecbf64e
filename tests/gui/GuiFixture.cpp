#include "GuiFixture.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdlib>

#include "app/gui/ArkletoApp.h"
#include "config/SettingsPaths.h"
#include "ui/frame/SplashWnd.h"

bool CRecordingPresenter::Saw(const std::string& part) const {
    for (const std::string& text : texts) {
        if (text.find(part) != std::string::npos)
            return true;
    }
    return false;
}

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
    SettingsFixture::SetUp();
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        m_env.push_back({name, {value != nullptr, value ? value : ""}});
    }
    ::mkdir((m_root / "run").c_str(), 0700);
    ::mkdir((m_root / "tmp").c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", (m_root / "run").c_str(), 1);
    setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    InstallResourceLibrary();
    WriteProgramSettings("[Application]\nResource.Lib.Arkleto=libarkres.so\n"
                         "Startup.AutoDelete=1\n[MFP]\nMFP.Device.Type=ARKMFP-C1000\n");
    InstallViewer();
    CSplashWnd::EnableSplash(false);
    SetMessagePresenter(&m_presenter);
}

void GuiFixture::TearDown() {
    SetMessagePresenter(nullptr);
    CSplashWnd::EnableSplash(true);
    for (const auto& [name, value] : m_env) {
        if (value.first)
            setenv(name.c_str(), value.second.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    SettingsFixture::TearDown();
}

void GuiFixture::InstallViewer() {
    WriteTextFile(ProgramFolder() + "viewlet", "#!/bin/sh\n");
    ::chmod((ProgramFolder() + "viewlet").c_str(), 0755);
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
