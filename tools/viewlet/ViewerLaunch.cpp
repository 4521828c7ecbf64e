/*
 * Turns the command line and the environment into the values the window reads. A wrong command
 * line is reported to the caller, while a missing version becomes an empty string and a bad
 * geometry becomes no geometry. ParseGeometry calls ReadNumber up to four times on one pointer,
 * which moves past each separator.
 */
#include "ViewerLaunch.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// One decimal integer within the int range, then the separator or the end.
bool ReadNumber(const char*& p, char separator, long& value) {
    // strtol never clears errno, so an old ERANGE would reject a good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || value < -CViewerLaunch::kMaxSide ||
        value > CViewerLaunch::kMaxSide) {
        return false;
    }
    // strtol itself skips spaces before a number, so "10 , 20" is accepted.
    while (*end == ' ') {
        ++end;
    }
    if (*end != separator) {
        return false;
    }
    p = separator == '\0' ? end : end + 1;
    return true;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

bool CViewerLaunch::ParseArguments(int argc, const char* const* argv) {
    // The count is tested first, so that argv[1] to argv[3] exist when read. An empty printer name
    // is accepted.
    if (argc != 4 || argv == nullptr || std::strcmp(argv[1], kToolkitLiteral) != 0 ||
        argv[3][0] == '\0') {
        return false;
    }
    m_printerName = argv[2];
    m_filePath = argv[3];
    return true;
}

void CViewerLaunch::ReadEnvironment() {
    m_versionSystem = EnvironmentValue(kVersionSystemVariable);
    m_versionResource = EnvironmentValue(kVersionResourceVariable);
    m_geometry = ParseGeometry(std::getenv(kGeometryVariable));
}

const char* CViewerLaunch::Usage() {
    return "usage: viewlet TESKARI-ARK-TOOLKIT NAME FILE\n"
           "Shows FILE (a JPEG, TIFF or PDF document) under its name on the printer, NAME.\n"
           "Arkleto starts it on a fetched copy; the file is only read.\n"
           "Environment: ARKLETO_VIEWER_GEOMETRY=X,Y,WIDTH,HEIGHT places the window;\n"
           "VersionSystem and VersionResource are shown in About.\n";
}

std::optional<CViewerLaunch::Geometry> CViewerLaunch::ParseGeometry(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    long v[4] = {};
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        // The fourth number must end the text, so "1,2,3,4,5" is refused.
        if (!ReadNumber(p, i < 3 ? ',' : '\0', v[i])) {
            return std::nullopt;
        }
    }
    Geometry g;
    g.x = static_cast<int>(v[0]);
    g.y = static_cast<int>(v[1]);
    // "-5,10,20,600" gives x -5, y 10, width 48, height 600.
    g.width = static_cast<int>(std::max<long>(v[2], kMinSide));
    g.height = static_cast<int>(std::max<long>(v[3], kMinSide));
    return g;
}
