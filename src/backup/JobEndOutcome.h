#pragma once

struct NotifyRecord;

// How a backup or restore ended, read from its end notification (1223):
// the job kind, 1 when it succeeded (result 0), and the number of files
// that ended with a warning.
struct JobEndOutcome {
    int jobKind = 0;
    int succeeded = 0;
    int warnings = 0;
};

// False for the end of any other job (the thumbnail job) or another kind
// of record.
[[nodiscard]] bool ReadJobEndOutcome(const NotifyRecord& record, JobEndOutcome& out);
