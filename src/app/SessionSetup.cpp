/*
 * Hands a session its connection values from the settings, with a front end's overrides taking
 * precedence.
 */
#include "app/SessionSetup.h"

#include "cache/LocalCache.h"
#include "config/AppSettings.h"
#include "session/FtpSession.h"

void ConfigureSession(CFtpSession& session, const CAppSettings& settings, const CLocalCache* cache,
                      const SessionOverrides& overrides) {
    int timeouts[kFtpTimeoutCount];
    settings.GetFtpTimeouts(timeouts);
    for (int which = 0; which < kFtpTimeoutCount; ++which) {
        // One override replaces every time-out alike. Zero counts as given: an override of 0 is
        // passed on as 0, and only a negative one leaves the stored values.
        session.SetTimeout(which, overrides.timeoutSeconds >= 0 ? overrides.timeoutSeconds
                                                                : timeouts[which]);
    }
    if (cache != nullptr) {
        session.SetCacheSettings(cache);
    }
    session.SetTrace(overrides.trace >= 0 ? overrides.trace : settings.GetFtpTrace());
    session.SetPauseMs(overrides.pauseMs >= 0 ? overrides.pauseMs : settings.GetFtpPauseMs());
    session.SetDeviceType(settings.GetDeviceType());
}
