/*
 * Finds the backup set folders of one printer, orders them newest first and deletes the complete
 * ones beyond the number to keep. ListSets filters and sorts, Preview walks that order and asks
 * the caller's check about each set, and Apply deletes what Preview returns, so both choose by the
 * same rule.
 */
#include "backup/SetRetention.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>

#include "backup/BackupFormat.h"
#include "util/FolderTree.h"
#include "util/Paths.h"

namespace {

// "_YYYYMMDD_HHMM_NN": '_' where the pattern has it, digits elsewhere.
constexpr const char kStampPattern[] = "_99999999_9999_99";

// "_20240131_0905_01" matches with its 17 characters. Only the shape is tested, so a month of 99
// passes as well.
bool MatchesStamp(const std::string& tail) {
    constexpr std::size_t length = sizeof(kStampPattern) - 1;
    if (tail.size() != length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can hold for non-ASCII bytes.
        const bool digit = std::isdigit(static_cast<unsigned char>(tail[i])) != 0;
        if (kStampPattern[i] == '_' ? tail[i] != '_' : !digit) {
            return false;
        }
    }
    return true;
}

// lstat reports a link as a link, so one that points to a folder is not taken for a set.
bool IsRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// The rest after the printer's name must be exactly one stamp. For printer "MX", the folder
// "MX_2_20240131_0905_01" is refused because its tail is 19 characters long, which keeps printers
// with a common prefix apart.
bool CSetRetention::IsSetName(const std::string& name, const std::string& printer) {
    return !printer.empty() && name.size() > printer.size() &&
           name.compare(0, printer.size(), printer) == 0 &&
           MatchesStamp(name.substr(printer.size()));
}

std::vector<std::string> CSetRetention::ListSets(const std::string& base,
                                                 const std::string& printer) {
    struct Candidate {
        std::string minute; // "_YYYYMMDD_HHMM"
        timespec written{}; // Backup.inf, written last
        std::string name;
    };
    std::vector<Candidate> sets;
    DIR* folder = ::opendir(base.c_str());
    if (folder == nullptr) {
        return {};
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        const std::string path = JoinPath(base, name);
        if (!IsSetName(name, printer) || !IsRealFolder(path)) {
            continue;
        }
        Candidate candidate;
        // The first 14 characters of the stamp, such as "_20240131_0905", leave out the number at
        // the end.
        candidate.minute = name.substr(printer.size(), 14);
        candidate.name = name;
        struct stat st {};
        // Without a descriptor the time stays zero, which places the set behind those of the same
        // minute that have one.
        if (::lstat(JoinPath(path, kDescriptorName).c_str(), &st) == 0) {
            candidate.written = st.st_mtim;
        }
        sets.push_back(candidate);
    }
    ::closedir(folder);
    // The name tells the minute; within one minute the numbers are reused
    // once a set is deleted, so the descriptor's time orders them.
    std::sort(sets.begin(), sets.end(), [](const Candidate& a, const Candidate& b) {
        if (a.minute != b.minute) {
            // The digits have fixed width and run from year to minute, so comparing text compares
            // time.
            return a.minute > b.minute;
        }
        if (a.written.tv_sec != b.written.tv_sec) {
            return a.written.tv_sec > b.written.tv_sec;
        }
        if (a.written.tv_nsec != b.written.tv_nsec) {
            return a.written.tv_nsec > b.written.tv_nsec;
        }
        return a.name > b.name;
    });
    std::vector<std::string> paths;
    paths.reserve(sets.size());
    for (const Candidate& set : sets) {
        paths.push_back(JoinPath(base, set.name));
    }
    return paths;
}

std::vector<std::string> CSetRetention::Preview(const std::string& base, const std::string& printer,
                                                int keep, int* kept) const {
    std::vector<std::string> doomed;
    if (kept != nullptr) {
        *kept = 0;
    }
    // A keep of 0 or less selects nothing; it does not mean delete everything.
    if (keep < 1) {
        return doomed;
    }
    int complete = 0;
    for (const std::string& set : ListSets(base, printer)) {
        // Without a check no set counts as complete, so nothing is selected.
        if (!m_isComplete || !m_isComplete(set)) {
            continue;
        }
        // With keep 2 and the sets complete, incomplete, complete, complete, the first and third
        // are kept and the fourth is selected.
        if (++complete <= keep) {
            if (kept != nullptr) {
                ++*kept;
            }
            continue;
        }
        doomed.push_back(set);
    }
    return doomed;
}

bool CSetRetention::Apply(const std::string& base, const std::string& printer, int keep,
                          std::vector<std::string>& deleted, int* kept) const {
    deleted.clear();
    bool ok = true;
    for (const std::string& set : Preview(base, printer, keep, kept)) {
        if (DeleteFolderTree(set)) {
            deleted.push_back(set);
        } else {
            // A failure does not stop the loop; the remaining sets are still tried.
            ok = false;
        }
    }
    return ok;
}
