/*
 * Turns the end record of a backup or restore into its outcome; for other records it returns false
 * and leaves the defaults.
 */
#include "backup/JobEndOutcome.h"

#include "session/NotifyRecord.h"

bool ReadJobEndOutcome(const NotifyRecord& record, JobEndOutcome& out) {
    out = JobEndOutcome{};
    if (record.kind != kNotifyFinished ||
        (record.jobKind != kJobBackup && record.jobKind != kJobRestore))
        return false;
    out.jobKind = record.jobKind;
    out.succeeded = record.code == 0 ? 1 : 0;
    out.warnings = (record.present & kHasNumbersB) != 0 ? record.numbersB[0] : 0;
    return true;
}
