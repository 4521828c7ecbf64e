#pragma once

#include <vector>

class CAppSettings;
class CFtpSession;
class CLocalCache;

// What the application gives its document and views: the session, the
// settings (sort key and order, display mode, thumbnail type, PDF size
// limit, whether PDF pages can be shown, the last save folder), the cache
// settings, the event broadcast and command posting, and the viewer's
// environment block.
class IDocumentHost {
public:
    virtual ~IDocumentHost() = default;
    virtual CFtpSession& Session() = 0;
    virtual CAppSettings& Settings() = 0;
    virtual CLocalCache& Cache() = 0;
    // The application's event broadcast (application, main window,
    // document); 1 when the document handled it.
    virtual int SendEvent(int code, int a, int b) = 0;
    // Queues a menu command for the application.
    virtual bool PostCommand(unsigned id) = 0;
    // The environment block for the viewer program; 1 on success.
    virtual int BuildViewerEnvironment(std::vector<char>& block) = 0;
    // The PDF page library goes away: event 1051 with a, then with a = 1
    // the library is shut down; PDF pages are not shown from then on.
    virtual void PdfLibraryGoingAway(int a) = 0;
    // The selection or another input of the command states changed.
    virtual void UpdateCommandStates() = 0;
};
