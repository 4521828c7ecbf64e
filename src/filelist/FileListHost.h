#pragma once

#include <vector>

class CAppSettings;
class CFtpSession;
class CLocalCache;

// What the file list model needs from the application: the session, the
// settings, the application's cache settings, the event broadcast, command
// posting and the viewer's environment block. The document implements it.
class IFileListHost {
public:
    virtual ~IFileListHost() = default;
    virtual CFtpSession& Session() = 0;
    virtual CAppSettings& Settings() = 0;
    virtual CLocalCache& Cache() = 0;
    // The application's event broadcast; 1 when the document handled it.
    [[nodiscard]] virtual int SendEvent(int code, int a, int b) = 0;
    // Queues a menu command for the application.
    virtual bool PostCommand(unsigned id) = 0;
    // The environment block for the viewer program; 1 on success.
    [[nodiscard]] virtual int BuildViewerEnvironment(std::vector<char>& block) = 0;
};
