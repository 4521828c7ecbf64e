/*
 * Finds the folder of Tesseract's trained data and checks a language list against it. Check first
 * splits the list and tests the form of each name, and only then looks for the files, so a
 * malformed list is reported before missing data.
 */
#include "ocr/TrainedData.h"

#include <cstdlib>
#include <sys/stat.h>

#include "ocr/OcrErrors.h"

namespace {

constexpr const char* kDebianFolder = "/usr/share/tesseract-ocr/5/tessdata";

// The name becomes part of a path, so a slash or a dot must not pass.
bool IsLanguageName(const std::string& name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Debian names the package of chi_sim "tesseract-ocr-chi-sim".
std::string DebianPackage(const std::string& name) {
    std::string package = "tesseract-ocr-";
    for (char c : name)
        package += c == '_' ? '-' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return package;
}

// stat follows links, so a link to a regular file counts, while a folder does not.
bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string CTrainedData::Folder() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    // An empty variable counts as unset.
    if (prefix != nullptr && *prefix != '\0') {
        std::string folder = prefix;
        // "/data//" becomes "/data", but "/" alone stays.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    return kDebianFolder;
}

int CTrainedData::Check(const std::string& languages, std::vector<std::string>& names,
                        CErrorInfo& error) {
    names.clear();
    size_t start = 0;
    // The "<=" lets an empty piece be seen: "eng+" has size 4 and start reaches 4, so the last
    // name is "" and is refused, as is an empty list.
    while (start <= languages.size()) {
        const size_t plus = languages.find('+', start);
        const size_t end = plus == std::string::npos ? languages.size() : plus;
        const std::string name = languages.substr(start, end - start);
        if (!IsLanguageName(name)) {
            error.Set(
                kOcrBadLanguage,
                ("\"" + languages + "\" is no list of OCR languages such as eng+deu.").c_str(),
                kStyleStop);
            return 0;
        }
        // After a failure the list still holds the names taken so far.
        names.push_back(name);
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    const std::string folder = Folder();
    for (const std::string& name : names) {
        if (!IsFile(folder + "/" + name + ".traineddata")) {
            error.Set(kOcrNoTrainedData,
                      ("No trained data for the OCR language \"" + name + "\" is installed in " +
                       folder + ": install the Debian package " + DebianPackage(name) + ".")
                          .c_str(),
                      kStyleStop);
            return 0;
        }
    }
    return 1;
}
