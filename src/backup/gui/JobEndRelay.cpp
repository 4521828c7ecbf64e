/*
 * Looks at a finished job's record first and takes it only when it belongs to a backup or restore,
 * so that other records are left to the session; then it passes the result on as an application
 * event.
 */
#include "backup/gui/JobEndRelay.h"

#include "app/AppEvents.h"
#include "app/AppShell.h"
#include "session/FtpSession.h"
#include "session/NotifyRecord.h"

int CJobEndRelay::OnNotify(int kind, int id, int reserved) {
    (void)reserved;
    if (kind != kNotifyFinished)
        return 0;
    NotifyRecord record;
    if (m_session.GetRecord(kNotifyFinished, id, record, 0) != 1)
        return 0;
    int event = 0;
    if (record.jobKind == kJobBackup)
        event = kEventBackupEnded;
    else if (record.jobKind == kJobRestore)
        event = kEventRestoreEnded;
    else
        return 0;
    m_session.GetRecord(kNotifyFinished, id, record, 1);
    const int succeeded = record.code == 0 ? 1 : 0;
    const int warnings = (record.present & kHasNumbersB) != 0 ? record.numbersB[0] : 0;
    // The needed values are copied out and the record freed before SendEvent, as handling the
    // event can keep a log window open for long.
    CFtpSession::FreeRecord(record);
    m_shell.SendEvent(event, succeeded, warnings);
    return 1;
}
