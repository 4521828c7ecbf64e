#pragma once

#include <string>

#include "util/ResourceLibrary.h"

// A fresh folder under the system temporary folder, removed with
// everything in it when the object goes.
class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    // With a trailing '/'.
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);

// The built language resource library of the program folder, made active
// for the lifetime of the object.
class CActiveResources {
public:
    CActiveResources();
    ~CActiveResources();
    bool Loaded() const { return m_library.IsLoaded(); }
    static std::string LibraryPath();

private:
    CResourceLibrary m_library;
};
