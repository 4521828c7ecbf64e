#pragma once

#include <string>
#include <vector>

#include "config/PrinterEntry.h"

// The user's printers in their order plus the selected (last connected)
// index, -1 = none. Names are unique without regard to case when entries
// are added or edited, not when loaded. bool results: true = success.
class CPrinterAddressBook {
public:
    CPrinterAddressBook() = default;
    virtual ~CPrinterAddressBook() = default;
    CPrinterAddressBook(const CPrinterAddressBook&) = default;
    CPrinterAddressBook& operator=(const CPrinterAddressBook&) = default;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    int GetSelected() const { return m_selected; }
    bool GetAt(int index, PrinterEntry& out) const;
    // Validates the entry first (the setup dialog checks names for
    // duplicates before it calls this).
    bool SetAt(int index, const PrinterEntry& entry);
    // Validates, refuses a name already present (case-insensitive), appends.
    [[nodiscard]] bool Add(const PrinterEntry& entry);
    // First position whose name equals name without regard to case; -1 for
    // a null or empty name or when absent.
    int FindByName(const char* name) const;
    bool RemoveAt(int index);
    bool RemoveByName(const char* name);
    // Exchanges two entries; the selection stays on the same printer.
    [[nodiscard]] bool Swap(int a, int b);
    // False when index is not below the count; below -1 stores -1.
    bool Select(int index);
    void CopyFrom(const CPrinterAddressBook& other);
    void Clear();
    const std::vector<PrinterEntry>& Entries() const { return m_entries; }

    // Section "MFP" keys MFP.Count, MFP.Last.Connected, MFP%d.Name,
    // MFP%d.IP. Load never fails on bad data (invalid entries are skipped
    // and drop the selection); false for an empty path.
    // maxEntries lifts the book's own limit for lists of many printers
    // (backup-all); the program's own book keeps kMaxPrinters. missing, when
    // given, receives one line for each thing the book promises and does
    // not hold: each counted entry without a usable name or address (a book
    // numbered from 1 instead of 0 shows up here), a count above maxEntries.
    bool Load(const std::string& path, const char* section = "MFP", int maxEntries = kMaxPrinters,
              std::vector<std::string>* missing = nullptr);
    bool Save(const std::string& path, const char* section = "MFP") const;

private:
    std::vector<PrinterEntry> m_entries;
    int m_selected = -1;
};
