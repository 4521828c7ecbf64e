/*
 * Keeps an ordered list of printers and the position of the selected one, and moves both to and
 * from one section of a settings file. RemoveAt and Swap adjust m_selected along with the list, so
 * that it stays on the same printer or becomes -1 for none. Entries given to Add and SetAt must
 * pass MakeEntry before they get in. Load rebuilds the book from numbered keys such as MFP0.Name
 * and MFP0.IP, skipping unusable entries, and Save numbers the entries afresh from 0.
 */
#include "config/PrinterAddressBook.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "config/ProfileIO.h"

namespace {

constexpr const char* kCountKey = "MFP.Count";
constexpr const char* kSelectedKey = "MFP.Last.Connected";

// EntryKey(2, "IP") gives MFP2.IP. The longest int takes 11 characters, so 32 bytes leave room for
// a suffix of 16; snprintf cuts a longer one.
std::string EntryKey(int index, const char* suffix) {
    char key[32];
    std::snprintf(key, sizeof key, "MFP%d.%s", index, suffix);
    return key;
}

bool IsValid(const PrinterEntry& entry) {
    // The fields may lack their terminator when a caller filled them by
    // hand; MakeEntry re-checks lengths on a terminated copy.
    PrinterEntry copy;
    std::string name(entry.name, strnlen(entry.name, sizeof entry.name));
    std::string address(entry.address, strnlen(entry.address, sizeof entry.address));
    return MakeEntry(copy, name.c_str(), address.c_str());
}

// What a counted entry that could not be taken lacks.
std::string MissingEntryText(int index, const std::string& name, const std::string& address) {
    const std::string nameKey = EntryKey(index, "Name");
    const std::string addressKey = EntryKey(index, "IP");
    if (name.empty() && address.empty())
        return "no " + nameKey + " and no " + addressKey;
    if (name.empty())
        return "no " + nameKey;
    if (address.empty())
        return "no " + addressKey;
    // The rule's own text; the values are not repeated, they may hold
    // anything.
    int code = 0;
    std::string text;
    // It fails (MakeEntry did); what it says is the point.
    (void)ValidateEntry(name.c_str(), address.c_str(), &code, &text);
    return nameKey + " and " + addressKey + " are not a valid printer name and address: " + text;
}

} // namespace

bool CPrinterAddressBook::GetAt(int index, PrinterEntry& out) const {
    if (index < 0 || index >= GetCount())
        return false;
    out = m_entries[static_cast<size_t>(index)];
    return true;
}

bool CPrinterAddressBook::SetAt(int index, const PrinterEntry& entry) {
    if (index < 0 || index >= GetCount() || !IsValid(entry))
        return false;
    m_entries[static_cast<size_t>(index)] = entry;
    return true;
}

bool CPrinterAddressBook::Add(const PrinterEntry& entry) {
    if (!IsValid(entry))
        return false;
    const std::string name(entry.name, strnlen(entry.name, sizeof entry.name));
    // Names are compared without regard to case, but only here: SetAt and Load do not look for
    // duplicates, and FindByName returns the first match.
    if (FindByName(name.c_str()) >= 0)
        return false;
    try {
        m_entries.push_back(entry);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int CPrinterAddressBook::FindByName(const char* name) const {
    if (!name || !*name)
        return -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (strncasecmp(m_entries[i].name, name, sizeof m_entries[i].name) == 0 &&
            std::strlen(name) <= kMaxPrinterName)
            return static_cast<int>(i);
    }
    return -1;
}

bool CPrinterAddressBook::RemoveAt(int index) {
    if (index < 0 || index >= GetCount())
        return false;
    m_entries.erase(m_entries.begin() + index);
    // With 3 selected, removing 1 makes it 2, removing 3 clears it, and removing 4 changes
    // nothing, as only later entries move down.
    if (m_selected == index)
        m_selected = -1;
    else if (index < m_selected)
        --m_selected;
    return true;
}

bool CPrinterAddressBook::RemoveByName(const char* name) {
    const int index = FindByName(name);
    return index >= 0 && RemoveAt(index);
}

bool CPrinterAddressBook::Swap(int a, int b) {
    if (a < 0 || b < 0 || a >= GetCount() || b >= GetCount())
        return false;
    std::swap(m_entries[static_cast<size_t>(a)], m_entries[static_cast<size_t>(b)]);
    // The selection follows the printer: with 1 selected, Swap(1, 3) makes it 3.
    if (m_selected == a)
        m_selected = b;
    else if (m_selected == b)
        m_selected = a;
    return true;
}

bool CPrinterAddressBook::Select(int index) {
    // An index past the end is refused and leaves the old selection; a negative one is accepted
    // and means no selection.
    if (index >= GetCount())
        return false;
    m_selected = index < -1 ? -1 : index;
    return true;
}

void CPrinterAddressBook::CopyFrom(const CPrinterAddressBook& other) {
    m_entries = other.m_entries;
    m_selected = other.m_selected;
}

void CPrinterAddressBook::Clear() {
    m_entries.clear();
    m_selected = -1;
}

bool CPrinterAddressBook::Load(const std::string& path, const char* section, int maxEntries,
                               std::vector<std::string>* missing) {
    // Cleared before the arguments are checked, so a false result leaves an empty book, not the
    // old one.
    Clear();
    if (path.empty() || !section)
        return false;
    CProfileIO profile(path);
    int count = 0;
    profile.ReadInt(section, kCountKey, count);
    if (count > maxEntries && missing)
        missing->push_back(std::string(kCountKey) + "=" + std::to_string(count) +
                           " is more than the " + std::to_string(maxEntries) +
                           " printers a book may hold");
    // The inner max keeps a negative maxEntries from giving std::clamp an upper bound below the
    // lower one, which is undefined behaviour. A count over the limit is cut, not refused.
    count = std::clamp(count, 0, std::max(maxEntries, 0));
    int candidate = -1;
    profile.ReadInt(section, kSelectedKey, candidate);
    for (int n = 0; n < count; ++n) {
        std::string name;
        std::string address;
        profile.ReadString(section, EntryKey(n, "Name").c_str(), name);
        profile.ReadString(section, EntryKey(n, "IP").c_str(), address);
        PrinterEntry entry;
        if (MakeEntry(entry, name.c_str(), address.c_str())) {
            m_entries.push_back(entry);
            continue;
        }
        // Without entry 1, stored entry 2 lands at position 1. One skipped entry drops the
        // selection even when the selected printer came before it.
        candidate = -1; // later positions have moved
        if (missing)
            missing->push_back(MissingEntryText(n, name, address));
    }
    // For an empty book the upper bound is -1, so the result is -1. A stored 9 with three printers
    // loaded selects the last, 2.
    m_selected = std::clamp(candidate, -1, GetCount() - 1);
    return true;
}

bool CPrinterAddressBook::Save(const std::string& path, const char* section) const {
    if (path.empty() || !section)
        return false;
    // One atomic rewrite: a crash never leaves half a book behind.
    CProfileIO profile(path);
    if (!profile.BeginUpdate())
        return false;
    // Removed first because the new book may be shorter: going from 5 printers to 3 would
    // otherwise leave the MFP3 and MFP4 keys behind.
    profile.DeleteSection(section);
    profile.WriteInt(section, kCountKey, GetCount());
    profile.WriteInt(section, kSelectedKey, m_selected);
    for (int n = 0; n < GetCount(); ++n) {
        const PrinterEntry& entry = m_entries[static_cast<size_t>(n)];
        profile.WriteString(
            section, EntryKey(n, "Name").c_str(),
            std::string(entry.name, strnlen(entry.name, sizeof entry.name)).c_str());
        profile.WriteString(
            section, EntryKey(n, "IP").c_str(),
            std::string(entry.address, strnlen(entry.address, sizeof entry.address)).c_str());
    }
    return profile.EndUpdate();
}
