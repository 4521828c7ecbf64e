#pragma once

#include <optional>
#include <string>

#include "util/ViewerCommand.h"

// How Arkleto starts the viewer: four arguments (the program's own path,
// the literal "TESKARI-ARK-TOOLKIT", the file's name on the printer, the
// path of a temporary copy to show) and an environment carrying the
// program versions and the window's place.
//
// Environment entries read:
//   VersionSystem            Arkleto's product version ("1, 0, 0, 0")
//   VersionResource          the language resource library's version
//   ARKLETO_VIEWER_GEOMETRY  "X,Y,WIDTH,HEIGHT": the window's top-left corner
//                            on the screen and its size in pixels; sizes
//                            below 48 become 48. Missing or malformed: the
//                            viewer picks a size and centres itself.
class CViewerLaunch {
public:
    static constexpr const char* kToolkitLiteral = kViewerToolkitLiteral;
    static constexpr const char* kGeometryVariable = kViewerGeometryVariable;
    static constexpr const char* kVersionSystemVariable = "VersionSystem";
    static constexpr const char* kVersionResourceVariable = "VersionResource";
    static constexpr int kMinSide = 48;
    static constexpr int kMaxSide = 32767;

    struct Geometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // True for exactly the four arguments above with a file path that is
    // not empty.
    bool ParseArguments(int argc, const char* const* argv);
    // Reads the entries above from the process environment.
    void ReadEnvironment();

    static const char* Usage();
    static std::optional<Geometry> ParseGeometry(const char* text);

    const std::string& PrinterName() const { return m_printerName; }
    const std::string& FilePath() const { return m_filePath; }
    // "" when the entry is missing.
    const std::string& VersionSystem() const { return m_versionSystem; }
    const std::string& VersionResource() const { return m_versionResource; }
    const std::optional<Geometry>& WindowGeometry() const { return m_geometry; }

    void SetPrinterName(std::string name) { m_printerName = std::move(name); }
    void SetFilePath(std::string path) { m_filePath = std::move(path); }
    void SetGeometry(std::optional<Geometry> geometry) { m_geometry = geometry; }

private:
    std::string m_printerName;
    std::string m_filePath;
    std::string m_versionSystem;
    std::string m_versionResource;
    std::optional<Geometry> m_geometry;
};
