#pragma once

class CAppSettings;
class CFtpSession;
class CLocalCache;

// Values a front end may put in place of the settings' (the command line's
// options); a negative number or -1 keeps the setting.
struct SessionOverrides {
    int timeoutSeconds = -1;
    int pauseMs = -1;
    int trace = -1;
};

// Gives a created session what every front end gives it from the settings:
// the five time-outs in the order connect, control send, control receive,
// data send, data receive, the cache settings (when given), the trace switch,
// the pause between commands and the device-type name. The results of the
// single calls are not checked.
void ConfigureSession(CFtpSession& session, const CAppSettings& settings, const CLocalCache* cache,
                      const SessionOverrides& overrides = {});
