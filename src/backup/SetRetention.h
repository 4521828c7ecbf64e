#pragma once

#include <functional>
#include <string>
#include <vector>

// Keeps the newest complete backup sets of one printer in a base folder and
// deletes older complete ones. What counts as complete is the caller's
// check (backup-all: a backup that finished, with or without warnings). Only folders named exactly
// as a backup names them (<printer>_YYYYMMDD_HHMM_NN) directly in the base folder are looked at;
// links are never followed and nothing outside the base folder is touched. A set that is not
// complete is never counted and never deleted.
class CSetRetention {
public:
    // True when the set folder holds a set that counts as complete.
    using CompleteCheck = std::function<bool(const std::string& setFolder)>;

    explicit CSetRetention(CompleteCheck isComplete) : m_isComplete(std::move(isComplete)) {}

    // The printer's set folders in base (real folders only), newest first.
    static std::vector<std::string> ListSets(const std::string& base, const std::string& printer);
    // Whether name is a set folder name of that printer.
    [[nodiscard]] static bool IsSetName(const std::string& name, const std::string& printer);

    // Keeps the newest keep complete sets and deletes the complete ones
    // after them. deleted receives their paths, kept (when given) the number
    // of complete sets kept. False when a deletion failed (what could not
    // be deleted stays).
    bool Apply(const std::string& base, const std::string& printer, int keep,
               std::vector<std::string>& deleted, int* kept = nullptr) const;

    // The complete sets Apply would delete, deleting nothing; kept as for
    // Apply.
    std::vector<std::string> Preview(const std::string& base, const std::string& printer, int keep,
                                     int* kept = nullptr) const;

private:
    CompleteCheck m_isComplete;
};
