#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "backup/BackupFileEntry.h"
#include "backup/DataFileRule.h"
#include "util/UniqueFd.h"

// An earlier complete set of the same printer from which a new set takes
// the documents that did not change, as hard links instead of downloads.
// A document is taken when its box, name, listed size and time stamp equal
// those of a data file of the earlier set, and that data file passes the one
// acceptance rule of sets (DataFileRule.h) with the content SHA-256 of the
// set's manifest. The earlier set is read, never written; links are never
// followed. Used by the job's thread while the job runs; its counters are
// read by the owner after the job has ended.
class CLinkSource {
public:
    // What a data file of the earlier set can be linked from.
    struct Origin {
        int boxFd = -1;       // its Local-Box folder, held open by this object
        std::string fileName; // its name there
        dev_t device = 0;     // the file proven, so that a link to another is refused
        ino_t inode = 0;
        ManifestEntry line; // its manifest line
    };

    CLinkSource() = default;
    CLinkSource(const CLinkSource&) = delete;
    CLinkSource& operator=(const CLinkSource&) = delete;

    // The printer's newest set in base, by the set name pattern and the
    // order of their completion, that Open accepts; empty when there is
    // none. passedOver receives a line for each newer set that was refused.
    static std::string FindNewest(const std::string& base, const std::string& printer,
                                  const std::string& targetBase,
                                  std::vector<std::string>& passedOver);

    // Takes setFolder as the source of a new set of printer made in
    // targetBase. Refused (false, why) when it is no set of ours, has no
    // completion record, its records do not match each other (damaged),
    // it was made of another printer, or it lies on another file system
    // than targetBase (hard links cannot cross one).
    [[nodiscard]] bool Open(const std::string& setFolder, const std::string& printer,
                            const std::string& targetBase, std::string& why);
    bool IsOpen() const { return m_setFd.IsValid(); }
    const std::string& Folder() const { return m_folder; }

    // Whether the earlier set holds a data file for this listed document:
    // same box, name, listed size (received whole) and time stamp, by its
    // manifest line and its header. Reads 128 bytes at most.
    [[nodiscard]] bool IsCandidate(const std::string& box, const BackupFileEntry& listed);
    // The full check before a link: the candidate's header, its manifest
    // line by the set's rule and the SHA-256 of its whole content (a local
    // read; nothing goes over the network). True with where to link from;
    // false with why when the earlier copy must not be used.
    // cancelled is asked between blocks of the content, so that a large
    // file does not hold up a cancel; it ends the check with false.
    [[nodiscard]] bool Prove(const std::string& box, const BackupFileEntry& listed, Origin& origin,
                             std::string& why, const std::function<bool()>& cancelled = {});
    // The manifest line of a candidate (nullptr when it is none).
    const ManifestEntry* LineOf(const std::string& box, const std::string& name) const;

    // Linked documents each run downloads again to compare with the copy.
    void SetVerifyCount(int count) { m_verifyCount = count < 0 ? 0 : count; }
    int VerifyCount() const { return m_verifyCount; }

    // Earlier copies that were refused (downloaded instead), and linked
    // copies that differed from the printer's file when downloaded again.
    void NoteRefused() { ++m_refused; }
    void NoteMismatch() { ++m_mismatches; }
    int Refused() const { return m_refused.load(); }
    int Mismatches() const { return m_mismatches.load(); }

private:
    // The open data file of a listed document with its header, when the
    // manifest and the header say it is the same document.
    [[nodiscard]] bool OpenCandidate(const std::string& box, const BackupFileEntry& listed,
                                     CUniqueFd& fd, BackupFileEntry& header,
                                     const ManifestEntry*& line, int& boxFd, std::string& why);
    [[nodiscard]] int BoxFd(const std::string& box);

    std::string m_folder;
    CUniqueFd m_setFd;
    CDataFileRule m_rule;
    // box NUL name -> index into the manifest entries.
    std::map<std::string, std::size_t> m_byName;
    // Local-Box folder name -> its open folder (invalid: cannot be opened).
    std::map<std::string, CUniqueFd> m_boxes;
    int m_verifyCount = 0;
    std::atomic<int> m_refused{0};
    std::atomic<int> m_mismatches{0};
};
