/*
 * Finds an earlier complete set of the same printer and proves, document by document, that its
 * data files can be hard-linked in place of a new transfer. Opening a set checks its manifest and
 * indexes it by box and name; a candidate is then matched by size, header and time, and proving it
 * also reads the whole content against the recorded hash. Until a set has been opened, no document
 * matches. The descriptors of the set and its boxes are kept here and shared by later calls.
 */
#include "backup/LinkSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "backup/SetRetention.h"
#include "util/Names.h"

namespace {

std::string KeyOf(const std::string& box, const std::string& name) {
    // The zero byte keeps the parts apart: without it, box "1" with name "2a" and box "12" with
    // name "a" would give the same key.
    return box + '\0' + name;
}

std::string LastElement(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string CLinkSource::FindNewest(const std::string& base, const std::string& printer,
                                    const std::string& targetBase,
                                    std::vector<std::string>& passedOver) {
    passedOver.clear();
    // The first set that opens wins, so the order of ListSets decides which one counts as newest.
    // Sets refused before it are reported with their reasons; those after it are not looked at.
    // The probe is dropped, so the caller opens the returned folder itself.
    for (const std::string& set : CSetRetention::ListSets(base, printer)) {
        CLinkSource probe;
        std::string why;
        if (probe.Open(set, printer, targetBase, why)) {
            return set;
        }
        passedOver.push_back(LastElement(set) + ": " + why);
    }
    return std::string();
}

bool CLinkSource::Open(const std::string& setFolder, const std::string& printer,
                       const std::string& targetBase, std::string& why) {
    // The old set is dropped before anything is checked, and the new descriptor is stored only at
    // the end, so a refused set leaves this object closed.
    m_setFd.Close();
    m_boxes.clear();
    m_byName.clear();
    m_folder.clear();
    CUniqueFd setFd = OpenSetFolder(setFolder);
    if (!setFd.IsValid()) {
        why = std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
    std::string problem;
    if (!m_rule.Load(setFd.Get(), problem)) {
        why = "damaged: " + problem;
        return false;
    }
    const SetCompletion& completion = m_rule.Completion();
    if (m_rule.Foreign()) {
        why = "not a backup set";
        return false;
    }
    if (!completion.complete) {
        why = "incomplete (its backup did not finish)";
        return false;
    }
    if (completion.printer != printer) {
        why = "a set of another printer (" + completion.printer + ")";
        return false;
    }
    struct stat source {};
    struct stat target {};
    // The target is the base folder, so the file system can be compared before the new set's own
    // folder is involved.
    if (::fstat(setFd.Get(), &source) != 0 || ::stat(targetBase.c_str(), &target) != 0) {
        why = std::string("cannot be examined: ") + std::strerror(errno);
        return false;
    }
    if (source.st_dev != target.st_dev) {
        why = "on another file system than " + targetBase + " (hard links cannot cross it)";
        return false;
    }
    const std::vector<ManifestEntry>& entries = m_rule.Manifest().entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A name listed twice in one box cannot say which copy is the one.
        const auto [at, added] = m_byName.emplace(KeyOf(entries[i].box, entries[i].name), i);
        if (!added) {
            // The count of entries marks an ambiguous name, as no index can equal it. With three
            // entries where 0 and 2 share a key, the stored value becomes 3 and LineOf gives
            // nullptr; a further duplicate sets the same mark again.
            at->second = entries.size();
        }
    }
    m_setFd = std::move(setFd);
    m_folder = setFolder;
    return true;
}

const ManifestEntry* CLinkSource::LineOf(const std::string& box, const std::string& name) const {
    const auto found = m_byName.find(KeyOf(box, name));
    const std::vector<ManifestEntry>& entries = m_rule.Manifest().entries;
    return found == m_byName.end() || found->second >= entries.size() ? nullptr
                                                                      : &entries[found->second];
}

int CLinkSource::BoxFd(const std::string& box) {
    const std::string folder = HexEncodeName(box);
    auto found = m_boxes.find(folder);
    if (found == m_boxes.end()) {
        // A failed open is kept too, so a box that could not be opened is not tried again for this
        // set. The map owns the descriptor: callers must not close it, and it ends with the next
        // Open.
        found = m_boxes.emplace(folder, OpenLocalBoxAt(m_setFd.Get(), folder)).first;
    }
    return found->second.Get();
}

// On false, why tells two cases apart: empty means there is no matching document, a text means
// there is one but its copy cannot be used. The cheap manifest comparison comes first, so files
// are opened only for documents that may match.
bool CLinkSource::OpenCandidate(const std::string& box, const BackupFileEntry& listed,
                                CUniqueFd& fd, BackupFileEntry& header, const ManifestEntry*& line,
                                int& boxFd, std::string& why) {
    line = IsOpen() ? LineOf(box, listed.name) : nullptr;
    // Only a whole earlier copy of the same listed size is the same document.
    if (line == nullptr || line->listed != listed.size || line->received != listed.size) {
        why.clear();
        return false;
    }
    boxFd = BoxFd(box);
    if (boxFd < 0) {
        why = "its Local-Box cannot be opened";
        return false;
    }
    int err = 0;
    DataFileVerdict verdict = OpenDataFileAt(boxFd, line->dataFile, fd, err);
    if (verdict == DataFileVerdict::kSound) {
        verdict = CheckDataFile(fd.Get(), header);
    }
    if (verdict != DataFileVerdict::kSound) {
        why =
            std::string("its data file ") + line->dataFile + " is " + DataFileVerdictText(verdict);
        return false;
    }
    // The listing gives the time to the minute; the header keeps what it gave.
    if (header.time != listed.time) {
        why.clear();
        return false;
    }
    return true;
}

bool CLinkSource::IsCandidate(const std::string& box, const BackupFileEntry& listed) {
    CUniqueFd fd;
    BackupFileEntry header;
    const ManifestEntry* line = nullptr;
    int boxFd = -1;
    // Only the header is checked here, not the content, so true is no promise that Prove will
    // accept the document.
    std::string why;
    // A damaged copy is a candidate still: Prove says why it is refused.
    return OpenCandidate(box, listed, fd, header, line, boxFd, why) || !why.empty();
}

bool CLinkSource::Prove(const std::string& box, const BackupFileEntry& listed, Origin& origin,
                        std::string& why, const std::function<bool()>& cancelled) {
    CUniqueFd fd;
    BackupFileEntry header;
    const ManifestEntry* line = nullptr;
    int boxFd = -1;
    if (!OpenCandidate(box, listed, fd, header, line, boxFd, why)) {
        if (why.empty()) {
            why = "it is not the same document";
        }
        return false;
    }
    const ManifestEntry* judged = nullptr;
    const DataFileVerdict verdict =
        m_rule.Judge(HexEncodeName(box), line->dataFile, header, DataFileVerdict::kSound, &judged);
    // The rule looks the line up by folder and data file, while line was found by box and name;
    // both ways must lead to the same manifest entry, or the file belongs to another document.
    if (verdict != DataFileVerdict::kSound || judged != line) {
        why =
            std::string("its data file ") + line->dataFile + " is " + DataFileVerdictText(verdict);
        return false;
    }
    std::string sha256;
    const ContentSink sink = [&cancelled](const uint8_t*, std::size_t) {
        // The bytes are ignored because ReadDataFileContent computes the hash itself; the sink is
        // there to stop a long read. An empty function is tested first, since calling one throws.
        // A cancel comes out as a read failure with the text of ECANCELED.
        if (cancelled && cancelled()) {
            errno = ECANCELED;
            return false;
        }
        return true;
    };
    if (!ReadDataFileContent(fd.Get(), sink, sha256)) {
        why = std::string("its data file ") + line->dataFile +
              " cannot be read: " + std::strerror(errno);
        return false;
    }
    if (CDataFileRule::JudgeContent(line, sha256) != DataFileVerdict::kSound) {
        why = std::string("its data file ") + line->dataFile + " was changed since (" +
              DataFileVerdictText(DataFileVerdict::kContentHashDiffers) + ")";
        return false;
    }
    struct stat st {};
    // Taken from the descriptor whose content was just hashed, not from the path, so device and
    // inode name exactly the file that was proved, even if its name has been given to another file
    // meanwhile.
    if (::fstat(fd.Get(), &st) != 0) {
        why = std::string("its data file cannot be examined: ") + std::strerror(errno);
        return false;
    }
    // Filled only after every check has passed; boxFd is borrowed from the box map and must be
    // used before this object opens another set or is destroyed.
    origin.boxFd = boxFd;
    origin.fileName = line->dataFile;
    origin.device = st.st_dev;
    origin.inode = st.st_ino;
    origin.line = *line;
    return true;
}
