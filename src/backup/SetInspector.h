#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backup/DataFileRule.h"
#include "backup/SetCheckReport.h"
#include "backup/SetManifest.h"
#include "backup/SetUnpackReport.h"

// Reads a backup set folder without a printer: checks every data file, or
// decodes the set into plain files. Data files are accepted or refused by
// the same rule as a restore's (DataFileRule.h), and nothing is followed
// out of the set. It judges and prints nothing: what it found goes back in a
// report for the front end to show.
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
        // Its line in the set's manifest, whose SHA-256 the content must
        // have; nullptr when there is none.
        const ManifestEntry* listed = nullptr;
    };

    // Every entry of every Local-Box of the set, checked; a Local-Box name
    // held by a link is one unsound item. False when the set folder cannot
    // be read.
    [[nodiscard]] bool Scan(const std::string& setFolder, std::vector<Item>& items,
                            std::string& error);
    // Checks the whole set by the data file rule (DataFileRule.h): the
    // set's records, and for every entry its structure and its name, size
    // and SHA-256 against the manifest. kSetComplete, kSetDamaged or
    // kSetIncomplete; the report holds the verdict of every data file, the
    // totals and, unless kSetComplete, what is wrong or missing (why).
    [[nodiscard]] int Verify(const std::string& setFolder, SetCheckReport& report);
    // The verdict alone, for a caller that shows none of the files.
    [[nodiscard]] int Verify(const std::string& setFolder, std::string& why);
    // Writes DIR/BOX/NAME for every data file the same rule accepts, with
    // its original time. A set the rule refuses as a whole is not unpacked
    // at all. Each file is checked while it is written (one read) into a
    // temporary file that takes its name only when accepted; a file that
    // already exists is never written over, and a box folder of the target
    // that is a symbolic link is never written through. An incomplete set is
    // unpacked as far as it goes, with a warning; the files the backup left
    // out and those that differ from the printer's list are named. The same
    // verdicts as Verify: kSetDamaged when the set is refused, is no set at
    // all, is damaged as a whole (its sound files are still written) or some
    // data file was not written, else kSetIncomplete when Verify would warn
    // (a set without records, whose content cannot be checked, included),
    // else kSetComplete; the report holds what became of every data file
    // and, unless kSetComplete, why (error).
    [[nodiscard]] int Unpack(const std::string& setFolder, const std::string& toFolder,
                             SetUnpackReport& report);

    // Empty for a set with a completion record; otherwise why the set
    // cannot be taken as complete, naming whether its backup did not finish,
    // an older program wrote it, its records are gone or it is no set.
    static std::string IncompleteReason(const std::string& setFolder);

private:
    using Visit = std::function<void(Item& item, int fd)>;
    // Walks the open set, checking each entry by its structure and, with a
    // rule, against the set's records; visit gets every item and, for a
    // sound one, its open descriptor (the content is still to be judged).
    static void Walk(int setFd, const std::string& setFolder, CDataFileRule* rule,
                     const Visit& visit);
};
