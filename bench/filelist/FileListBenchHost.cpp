/*
 * Sets up what the file list benchmarks share and reads their memory figures. The resource library
 * is loaded first; then the session, created by the caller, is logged in and the cache pointed at
 * the same printer and box. The view is mounted once the document has been assigned to the host.
 */
#include "FileListBenchHost.h"

#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "MfpServer.h"
#include "config/PrinterEntry.h"
#include "util/BoxLogin.h"
#include "util/ResourceLibrary.h"

namespace fs = std::filesystem;

bool CFileListBenchHost::OpenBox(const std::string& address, const char* box, int pauseMs,
                                 const std::string& workFolder) {
    for (int which = 0; which < 5; ++which)
        session.SetTimeout(which, 10);
    session.SetTrace(0);
    session.SetPauseMs(pauseMs);
    session.SetDeviceType("ARKMFP-C1000");
    PrinterEntry printer{};
    std::strcpy(printer.name, "MFP1");
    // The zeroed entry and the size less one keep a cut address terminated.
    std::strncpy(printer.address, address.c_str(), sizeof printer.address - 1);
    BoxLogin login;
    if (!MakeBoxLogin(login, box, "box") || session.Login(printer, login) != 1) {
        std::fprintf(stderr, "login to box %s failed\n", box);
        return false;
    }
    fs::create_directories(workFolder + "/cache");
    cache.SetFolder(workFolder + "/cache");
    cache.SetCurrent("MFP1", box);
    return true;
}

void CFileListBenchHost::MountView(QWidget& window) {
    // The window owns the layout. document is used unchecked below, so it must be set before this
    // call.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(document->CreateView(&window));
    window.resize(800, 600);
}

long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(in, line)) {
        // The colon test demands the whole field name, so VmR does not match VmRSS. For "VmRSS:
        // 5120 kB", atol skips the blanks and stops at the unit, giving 5120.
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    }
    return -1;
}

bool LoadBenchResources(CResourceLibrary& resources) {
    const std::string programDir = fs::path(CMfpServer::ProgramPath()).parent_path().string();
    if (!resources.Load(programDir + "/libarkres.so")) {
        std::fprintf(stderr, "no resource library in %s\n", programDir.c_str());
        return false;
    }
    // Passed by pointer, so the caller must keep resources alive while it is active.
    SetActiveResourceLibrary(&resources);
    return true;
}
