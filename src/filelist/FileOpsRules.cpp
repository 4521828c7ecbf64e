/*
 * Backs the file dialogs with three independent text rules: refusing a typed name with a message,
 * rewriting a dialog filter for Qt, and settling a path on the PDF extension. They keep no state
 * between calls; only the name check has an effect beyond its result, as it reports the refusal
 * itself.
 */
#include "filelist/FileOpsRules.h"

#include <cstdint>
#include <string_view>
#include <strings.h>
#include <vector>

#include "util/ErrorInfo.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/ResourceLibrary.h"

namespace {

constexpr uint32_t kBadCharText = 2303;
constexpr uint32_t kTooLongText = 2304;
constexpr uint32_t kUnusableText = 2300;

struct NameCheckMessage {
    int code;
    uint32_t textId;
};

// A code without a row here is refused silently; the too-long code is handled separately because
// its text takes the length limit as an argument.
constexpr NameCheckMessage kNameCheckMessages[] = {
    {kFileNameBadChar, kBadCharText},
    {kFileNameDoubleByte, kUnusableText},
    {kFileNameDeviceName, kUnusableText},
};

std::vector<std::string> SplitBars(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    // Using <= lets text that ends in a bar yield a final empty part: "a|" gives "a" and "".
    while (from <= text.size()) {
        const std::string::size_type bar = text.find('|', from);
        if (bar == std::string::npos) {
            parts.push_back(text.substr(from));
            break;
        }
        parts.push_back(text.substr(from, bar - from));
        from = bar + 1;
    }
    return parts;
}

} // namespace

int CheckNewName(const std::string& stem) {
    int code = 0;
    if (CheckFileName(stem.c_str(), code))
        return 1;
    if (code == kFileNameTooLong) {
        const std::string text = FormatText(kTooLongText, static_cast<int>(kMaxFileNameLength));
        ReportMessage(static_cast<uint32_t>(code), text.c_str(), kStyleInformation);
        return 0;
    }
    for (const NameCheckMessage& message : kNameCheckMessages) {
        if (message.code == code) {
            ReportMessageId(static_cast<uint32_t>(code), message.textId, kStyleInformation);
            return 0;
        }
    }
    // An empty name: OK is not enabled for it, so nothing is shown.
    return 0;
}

std::string FilterForQt(const std::string& text) {
    const std::vector<std::string> parts = SplitBars(text);
    std::string out;
    // Parts are taken in pairs, so an unpaired last one is dropped. "A|*.x;*.y||" splits into "A",
    // "*.x;*.y", "", ""; the empty pair ends the loop and the result is "A (*.x *.y)".
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& description = parts[i];
        std::string patterns = parts[i + 1];
        if (description.empty() && patterns.empty())
            break;
        for (char& c : patterns) {
            if (c == ';')
                c = ' ';
        }
        if (!out.empty())
            out += ";;";
        out += description;
        if (description.find('(') == std::string::npos)
            out += " (" + patterns + ")";
    }
    return out;
}

std::string ForcePdfExtension(const std::string& path) {
    constexpr std::string_view kExtension = ".pdf";
    const std::string::size_type slash = path.rfind('/');
    const std::string::size_type nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The last dot may belong to a folder: in "/a.b/scan" it lies before the name, so the
    // extension is appended, while "scan.tif" becomes "scan.pdf".
    const std::string::size_type dot = path.rfind('.');
    // A leading dot starts a name, not an extension.
    if (dot == std::string::npos || dot <= nameStart)
        return path + std::string(kExtension);
    if (strcasecmp(path.c_str() + dot, kExtension.data()) == 0)
        return path;
    return path.substr(0, dot) + std::string(kExtension);
}
