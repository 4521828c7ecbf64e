#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The printer's disk: a folder whose top-level folders are the boxes and
// whose regular files inside them are the documents. Names are single path
// components; anything that could leave the root is refused.
class CBoxStore {
public:
    explicit CBoxStore(std::string root) : m_root(std::move(root)) {}

    struct Item {
        std::string name;
        bool isBox = false;
        int64_t size = 0;
        time_t modified = 0;
    };

    static bool IsValidName(const std::string& name);
    bool BoxExists(const std::string& box) const;
    bool FileExists(const std::string& box, const std::string& name) const;
    std::string BoxPath(const std::string& box) const;
    std::string FilePath(const std::string& box, const std::string& name) const;
    // Boxes (box empty) or the files of one box, sorted by name.
    bool ListItems(const std::string& box, std::vector<Item>& items) const;

    // One listing line (without CR LF) in the printer's DOS style.
    static std::string FormatLine(const Item& item, int64_t sizeDelta);

private:
    std::string m_root;
};
