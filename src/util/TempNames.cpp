/*
 * Finds a free temporary file name by trying names built from a process-wide letter and counter,
 * and creates the file in the same step. The state moves on only when a name turns out to be
 * taken, so a success leaves it on the name just used. One mutex covers the search and both state
 * accessors, so threads never see a half-changed pair.
 */
#include "util/TempNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "util/FileSystem.h"
#include "util/Paths.h"
#include "util/UniqueFd.h"

namespace {

std::mutex g_mutex;
char g_letter = 'A';
int g_counter = 1;
constexpr int kMaxCounter = 1000000;

const char* ExtensionFor(int typeCode) {
    static constexpr const char* kExtensions[] = {".tmp", ".jpg", ".tif", ".pdf"};
    // Codes start at -1, so the index is the code plus one: -1 picks .tmp and 2 picks .pdf.
    if (typeCode < -1 || typeCode > 2)
        return nullptr;
    return kExtensions[typeCode + 1];
}

// The caller must hold g_mutex. After Z with 1000000 comes A with 1.
void Advance() {
    if (++g_counter > kMaxCounter) {
        g_counter = 1;
        g_letter = g_letter >= 'Z' ? 'A' : static_cast<char>(g_letter + 1);
    }
}

} // namespace

bool MakeTempFile(const std::string& folder, int typeCode, std::string& out) {
    const char* extension = ExtensionFor(typeCode);
    if (!extension || folder.empty())
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int attempt = 0; attempt < kMaxTempNameAttempts; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "_%c%06d%s", g_letter, g_counter, extension);
        const std::string path = JoinPath(folder, name);
        if (!IsFile(path)) {
            // O_EXCL decides who owns the name; the IsFile check before it only saves a failing
            // open. EEXIST here means that something took the name in between, or that it is not a
            // plain file.
            const CUniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (fd.IsValid()) {
                out = path;
                return true;
            }
            // A missing or unwritable folder never gets better by counting.
            if (errno != EEXIST)
                return false;
        }
        Advance();
    }
    return false;
}

void SetTempNameState(char letter, int counter) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_letter = letter >= 'A' && letter <= 'Z' ? letter : 'A';
    g_counter = counter >= 1 && counter <= kMaxCounter ? counter : 1;
}

void GetTempNameState(char& letter, int& counter) {
    std::lock_guard<std::mutex> lock(g_mutex);
    letter = g_letter;
    counter = g_counter;
}
