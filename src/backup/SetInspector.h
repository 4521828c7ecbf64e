#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Reads a backup set folder without a printer: checks every data file, or
// decodes the set into plain files.
class CSetInspector {
public:
    struct Item {
        std::string box;  // decoded Local-Box name
        std::string path; // the data file
        std::string name; // device file name from the header ("" when unreadable)
        int64_t time = 0;
        int64_t size = 0; // the header's size field
        bool sound = false;
        std::string problem; // why it is not sound
    };

    explicit CSetInspector(std::FILE* report = stdout) : m_report(report) {}

    // Every file of every Local-Box of the set, checked. False when the set
    // folder cannot be read.
    bool Scan(const std::string& setFolder, std::vector<Item>& items, std::string& error);
    // Prints one line per data file; true only when every file is sound.
    bool Verify(const std::string& setFolder, std::string& error);
    // Writes DIR/BOX/NAME for every sound data file with its original time;
    // true only when every file was sound and written.
    bool Unpack(const std::string& setFolder, const std::string& toFolder, std::string& error);

private:
    static void Check(Item& item);
    static bool WriteItem(const Item& item, const std::string& target, std::string& problem);

    std::FILE* m_report;
};
