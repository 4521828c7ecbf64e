/*
 * Extends the settings fixture: the base SetUp runs first because m_root is needed here, and
 * TearDown undoes the steps before handing back to the base.
 */
#include "AppFixture.h"

#include <sys/stat.h>

#include <cstdlib>

void AppFixture::SetUp() {
    SettingsFixture::SetUp();
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        // The flag separates an unset variable from an empty one, so TearDown can restore either
        // state exactly.
        m_env.push_back({name, {value != nullptr, value ? value : ""}});
    }
    ::mkdir((m_root / "run").c_str(), 0700);
    ::mkdir((m_root / "tmp").c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", (m_root / "run").c_str(), 1);
    setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    InstallResourceLibrary();
    WriteProgramSettings("[Application]\nResource.Lib.Arkleto=libarkres.so\n"
                         "Startup.AutoDelete=1\n[MFP]\nMFP.Device.Type=ARKMFP-C1000\n");
    SetMessagePresenter(&m_presenter);
}

void AppFixture::TearDown() {
    // Detached first, because the presenter is a member and dies with the fixture.
    SetMessagePresenter(nullptr);
    for (const auto& [name, value] : m_env) {
        if (value.first)
            setenv(name.c_str(), value.second.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    SettingsFixture::TearDown();
}

void AppFixture::InstallViewer() {
    WriteTextFile(ProgramFolder() + "viewlet", "#!/bin/sh\n");
    ::chmod((ProgramFolder() + "viewlet").c_str(), 0755);
}
