#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "backup/DataFileRule.h"
#include "backup/SetManifest.h"

// Reads a backup set folder without a printer: checks every data file, or
// decodes the set into plain files. Data files are accepted or refused by
// the same rule as a restore's (DataFileRule.h), and nothing is followed
// out of the set.
class CSetInspector {
public:
    // What Verify found, also arkleto-cli's exit codes for it.
    static constexpr int kSetComplete = 0;   // complete, every data file sound and as recorded
    static constexpr int kSetDamaged = 1;    // a refused or altered entry, or not a set at all
    static constexpr int kSetIncomplete = 3; // no completion record, or files differ from the list

    struct Item {
        std::string box;      // decoded Local-Box name
        std::string folder;   // the Local-Box folder's name
        std::string fileName; // the data file's name in it
        std::string path;     // the data file
        std::string name;     // device file name from the header ("" when unreadable)
        int64_t time = 0;
        int64_t size = 0; // the header's size field
        int64_t contentBytes = 0;
        DataFileVerdict verdict = DataFileVerdict::kUnreadable;
        bool sound = false;
        std::string problem; // why it is not sound
    };

    // Reports go to report (one line per data file and a summary; nullptr:
    // none), warnings to notes.
    explicit CSetInspector(std::FILE* report = stdout, std::FILE* notes = stderr)
        : m_report(report), m_notes(notes) {}

    // Every entry of every Local-Box of the set, checked; a Local-Box name
    // held by a link is one unsound item. False when the set folder cannot
    // be read.
    bool Scan(const std::string& setFolder, std::vector<Item>& items, std::string& error);
    // Checks the whole set: the data file rule for every entry, and against
    // the manifest and the completion record the names, sizes and SHA-256
    // of every data file. kSetComplete, kSetDamaged or kSetIncomplete; why
    // says what is wrong or missing when it is not kSetComplete.
    int Verify(const std::string& setFolder, std::string& why);
    // Writes DIR/BOX/NAME for every sound data file with its original time;
    // true only when every file was sound and written. An incomplete set is
    // unpacked as far as it goes, with a warning.
    bool Unpack(const std::string& setFolder, const std::string& toFolder, std::string& error);

    // Empty for a set with a completion record; otherwise why the set
    // cannot be taken as complete, naming whether its backup did not finish
    // or an older program wrote it.
    static std::string IncompleteReason(const std::string& setFolder);

private:
    using Visit = std::function<void(Item& item, int fd)>;
    // Walks the set, checking each entry; visit gets every item and, for a
    // sound one, its open descriptor.
    bool Walk(const std::string& setFolder, const Visit& visit, std::string& error);
    static bool WriteItem(const Item& item, int fd, const std::string& target,
                          std::string& problem);
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::FILE* m_report;
    std::FILE* m_notes;
};
