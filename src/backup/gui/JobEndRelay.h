#pragma once

class CFtpSession;
class IAppShell;

// Turns the end of a backup or restore job (notification 1223, after the
// session's own end handling) into the application event 1030 or 1031:
// a = 1 when the job succeeded, b = the number of files that ended with a
// warning. Install OnNotify as (part of) the session's notification
// callback; the file list model takes this over when it owns the callback.
class CJobEndRelay {
public:
    CJobEndRelay(CFtpSession& session, IAppShell& shell) : m_session(session), m_shell(shell) {}

    // 1 when the record was a job end of a backup or restore and was taken;
    // 0 leaves it to the session.
    int OnNotify(int kind, int id, int reserved);

private:
    CFtpSession& m_session;
    IAppShell& m_shell;
};
