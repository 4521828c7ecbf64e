#pragma once

#include <string>
#include <vector>

#include "cache/LocalCache.h"
#include "config/AppSettings.h"
#include "filelist/gui/ArkletoDoc.h"
#include "session/FtpSession.h"
#include "ui/frame/DocumentHost.h"

class CResourceLibrary;
class QWidget;

// The application as the file list benchmarks' document and view see it:
// one session, the settings and the cache; events go back to the document.
class CFileListBenchHost : public IDocumentHost {
public:
    CFtpSession& Session() override { return session; }
    CAppSettings& Settings() override { return settings; }
    CLocalCache& Cache() override { return cache; }
    int SendEvent(int code, int a, int b) override {
        return document != nullptr ? document->OnEvent(code, a, b) : 0;
    }
    bool PostCommand(unsigned) override { return true; }
    int BuildViewerEnvironment(std::vector<char>&) override { return 0; }
    void PdfLibraryGoingAway(int) override {}
    void UpdateCommandStates() override {}

    // Logs the session (already created) in to box on the printer at
    // address as printer MFP1, with short time-outs and the given pause,
    // and points the cache at workFolder/cache for that box. False with a
    // message on stderr.
    bool OpenBox(const std::string& address, const char* box, int pauseMs,
                 const std::string& workFolder);
    // Puts the document's view into window, filling it, at 800 x 600.
    void MountView(QWidget& window);

    CFtpSession session;
    CAppSettings settings;
    CLocalCache cache;
    CArkletoDoc* document = nullptr;
};

// A field of /proc/self/status in kB, -1 when missing.
long StatusKb(const char* field);

// Loads the resource library beside arkmfp and makes it the active one.
// False with a message on stderr.
bool LoadBenchResources(CResourceLibrary& resources);
