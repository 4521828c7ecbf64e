#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/DiskSpace.h"
#include "util/FileSystem.h"
#include "util/MessagePresenter.h"

// A fresh folder under the build tree, removed with everything in it.
class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    const std::string& Path() const { return m_path; }
    std::string Sub(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

class CFakeDriveType : public IDriveTypeSource {
public:
    int type = kDriveFixed;
    int DriveTypeOf(const std::string&) override { return type; }
};

class CFakeSpace : public IFreeSpaceSource {
public:
    bool ok = true;
    uint64_t totalBytes = 40ull << 30;
    uint64_t freeBytes = 10ull << 30;
    bool Query(const std::string&, DiskSpaceInfo& out) override;
};

class CFakePresenter : public IMessagePresenter {
public:
    int answer = kButtonOk;
    int calls = 0;
    int Present(const std::string&, const std::string&, uint32_t) override {
        ++calls;
        return answer;
    }
};

// Loads the language resource library of the program folder when it was
// built, so that error texts can be compared.
void LoadResourcesIfBuilt();
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void SetModificationTime(const std::string& path, int64_t t);
// A sparse file of the given size.
void MakeSizedFile(const std::string& path, int64_t size);
