#pragma once

#include <cerrno>
#include <string>

#include "cli/CliOutput.h"
#include "util/ErrorInfo.h"
#include "util/FileSystem.h"
#include "util/Paths.h"

// The job log of a backup or restore as its command's options choose it,
// for either kind of set.

// False when the log is refused and the job must not start: a log path that
// is a symbolic link is never written through (its target stays as it was).
template <typename TSet>
[[nodiscard]] bool OpenJobLog(TSet& set, const std::string& logFile, bool noLog, int settingsSwitch,
                              const std::string& settingsPath) {
    if (noLog) {
        // No log: nothing to open, nothing to fail.
        (void)set.OpenLog(0, "");
        return true;
    }
    const std::string& path = logFile.empty() ? settingsPath : logFile;
    if (logFile.empty() && settingsSwitch == 1) {
        std::string folder;
        if (GetFolderPart(settingsPath, folder)) {
            // A folder that cannot be made fails the opening of the log.
            (void)CreateFolderPath(folder);
        }
    }
    const int opened = set.OpenLog(logFile.empty() ? settingsSwitch : 1, path);
    if (opened != 1 && set.LogOpenErrno() == ELOOP) {
        Complain("the log " + path + " is a symbolic link; refused, nothing was started");
        return false;
    }
    // A log that cannot be created is not fatal: the job runs without one.
    if (opened != 1 && !logFile.empty()) {
        CErrorInfo error;
        set.CopyError(error);
        ComplainInfo(error);
    }
    return true;
}

// A log another job is writing is left to it; this job's log went to a
// numbered name beside it, and the person is told where.
template <typename TSet> void NoteLogRedirect(const TSet& set) {
    std::string actual;
    if (set.LogRedirected() == 1 && set.GetLogPath(actual) == 1) {
        Complain("the log " + set.RequestedLogPath() +
                 " is in use by another job; this job writes its log to " + actual);
    }
}
