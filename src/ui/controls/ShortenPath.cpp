/*
 * Shortens a path by picking one of three forms: unchanged, a front and the last element joined by
 * an ellipsis, or only its right end. CutFromLeft makes the last form, used when the last element
 * is too long or no front can be split off.
 */
#include "ui/controls/ShortenPath.h"

#include <cstddef>

namespace {

constexpr char kSeparator = '/';
constexpr const char* kEllipsis = "...";
constexpr std::size_t kEllipsisLength = 3;

// "..." and the last characters of the path, within the limit.
std::string CutFromLeft(const std::string& path, std::size_t limit) {
    // No room for any text behind the dots: a limit of 2 gives the last two characters.
    if (limit <= kEllipsisLength)
        return path.substr(path.size() - limit);
    return kEllipsis + path.substr(path.size() - (limit - kEllipsisLength));
}

} // namespace

bool ShortenPath(std::string* out, const char* path, int maxLength) {
    if (out == nullptr || path == nullptr || maxLength < 0)
        return false;
    const std::string full(path);
    const auto limit = static_cast<std::size_t>(maxLength);
    if (full.size() <= limit) {
        *out = full;
        return true;
    }
    const std::size_t lastSeparator = full.rfind(kSeparator);
    // "/home/Documents" with a limit of 10: the last element with its separator takes all 10, so
    // the result is "...cuments".
    if (lastSeparator == std::string::npos || full.size() - lastSeparator >= limit) {
        *out = CutFromLeft(full, limit);
        return true;
    }
    const std::string tail = full.substr(lastSeparator);
    const std::size_t room = limit - tail.size();
    std::size_t headEnd = full.rfind(kSeparator, room - 1);
    if (headEnd == std::string::npos)
        headEnd = full.find(kSeparator);
    // "documents/Scans" with a limit of 8 comes here and gives "...Scans".
    if (headEnd >= lastSeparator) {
        // The only separator is the last one: a front would repeat it.
        *out = CutFromLeft(full, limit);
        return true;
    }
    *out = full.substr(0, headEnd + 1) + kEllipsis + tail;
    return true;
}
