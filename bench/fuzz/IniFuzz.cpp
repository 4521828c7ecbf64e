// libFuzzer target for the settings files: the INI text reader and the
// printer address book read from such a file. Input: the file's bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "config/IniFile.h"
#include "config/PrinterAddressBook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CIniFile ini;
    ini.Parse(text);
    std::string value;
    (void)ini.Get("MFP", "MFP.Count", value);
    // A rewrite of one key keeps the file readable and the key set.
    if (ini.Set("MFP", "MFP.Count", "1")) {
        CIniFile again;
        again.Parse(ini.Text());
        if (!again.Get("MFP", "MFP.Count", value) || value != "1")
            __builtin_trap();
    }
    (void)ini.DeleteSection("MFP");

    CPrinterAddressBook book;
    if (book.Load(CFuzzScratch::Write("book.ini", data, size))) {
        if (book.GetSelected() >= book.GetCount())
            __builtin_trap(); // the selection names a printer of the book or none
        PrinterEntry entry;
        for (int i = 0; i < book.GetCount(); ++i)
            if (!book.GetAt(i, entry))
                __builtin_trap();
    }
    return 0;
}
