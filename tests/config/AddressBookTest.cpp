/*
 * Exercises the printer address book from single fields up to whole files: validating and building
 * entries, splitting an address into host and port, loading damaged or oversized lists, editing,
 * and saving. The file tests build INI text, write it to a temporary user.ini and load a book from
 * that, so the parser sees real files. A recurring concern is the selected index, which has to
 * stay on the same printer, or become -1, whatever happens to the list around it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "config/PrinterAddressBook.h"
#include "config/ProfileIO.h"
#include "util/MessageReport.h"

namespace {

// Meant for data that must be valid. A rejected entry is reported with its name, but the calling
// test carries on with what it got.
PrinterEntry Entry(const char* name, const char* address) {
    PrinterEntry entry;
    EXPECT_TRUE(MakeEntry(entry, name, address)) << name;
    return entry;
}

// The announced count and the number of pairs written are separate, so the header can disagree
// with the content. The position of the bad address is compared as text: "1" leaves MFP1.IP empty,
// and nullptr leaves all addresses filled.
std::string BookText(int count, int selected, int written, const char* badAddressAt = nullptr) {
    std::string text = "[MFP]\nMFP.Count=" + std::to_string(count) +
                       "\nMFP.Last.Connected=" + std::to_string(selected) + "\n";
    for (int n = 0; n < written; ++n) {
        const std::string index = std::to_string(n);
        const bool bad = badAddressAt && index == badAddressAt;
        text += "MFP" + index + ".Name=P" + index + "\nMFP" + index +
                ".IP=" + (bad ? "" : "10.0.0." + index) + "\n";
    }
    return text;
}

class AddressBook : public ::testing::Test {
protected:
    // Each call overwrites user.ini, so one test can load several texts in turn. Load is expected
    // to succeed even for garbage, which yields an empty book rather than an error.
    CPrinterAddressBook LoadFrom(const std::string& text) {
        WriteTextFile(m_folder / "user.ini", text);
        CPrinterAddressBook book;
        EXPECT_TRUE(book.Load(m_folder / "user.ini"));
        return book;
    }
    // GoogleTest builds a new fixture object for each test, so no user.ini is carried over from
    // one test to the next.
    CTempFolder m_folder;
};

// The expected messages are looked up by id, so without loaded resources the text comparisons
// would mean nothing and the test stops at once.
TEST(ValidateEntry, CodesInOrderWithTexts) {
    CActiveResources resources;
    ASSERT_TRUE(resources.Loaded());
    struct Case {
        const char* name;
        const char* address;
        int code;
        uint32_t textId;
    };
    // The name is judged before the address. The long samples are one over the limit: 17
    // characters for a name, 33 for an address. In names, blanks, non-ASCII bytes and 0x7f give
    // 104, while a slash or comma gives 103. In addresses a tab is refused.
    const Case cases[] = {
        {"", "10.0.0.1", 101, 2104},
        {nullptr, "10.0.0.1", 101, 2104},
        {"ABCDEFGHIJKLMNOPQ", "10.0.0.1", 102, 2103},
        {"My Printer", "10.0.0.1", 104, 2101},
        {"Caf\xc3\xa9", "10.0.0.1", 104, 2101},
        {"A\x7f", "10.0.0.1", 104, 2101},
        {"A/B", "10.0.0.1", 103, 2100},
        {"A,B", "10.0.0.1", 103, 2100},
        {"Office", "", 105, 2105},
        {"Office", "123456789012345678901234567890123", 106, 2106},
        {"Office", "host\tname", 107, 2107},
        {"", "", 101, 2104}, // first failure wins
    };
    for (const auto& c : cases) {
        int code = 0;
        std::string text;
        EXPECT_FALSE(ValidateEntry(c.name, c.address, &code, &text)) << c.code;
        EXPECT_EQ(code, c.code) << (c.name ? c.name : "(null)");
        // The two length messages contain the limit as a format argument, 16 for names and 32 for
        // addresses, so they cannot be compared with the raw resource text.
        if (c.textId == 2103)
            EXPECT_EQ(text, FormatText(2103, 16));
        else if (c.textId == 2106)
            EXPECT_EQ(text, FormatText(2106, 32));
        else
            EXPECT_EQ(text, LoadText(c.textId));
    }
    // The first pair sits exactly on both limits, 16 and 32 characters, and must pass. An address
    // may hold a blank although a name may not. The null output pointers below show that a caller
    // may ask for the verdict alone.
    const char* valid[][2] = {{"ABCDEFGHIJKLMNOP", "12345678901234567890123456789012"},
                              {"MFP01", "192.168.1.20"},
                              {"Lab", "printer.example.com:2121"},
                              {"V6", "[::1]:21"},
                              {"Spaces", "host with space"}};
    for (const auto& v : valid)
        EXPECT_TRUE(ValidateEntry(v[0], v[1], nullptr, nullptr)) << v[0];
}

TEST(MakeEntry, LengthsAndEquality) {
    PrinterEntry entry;
    // Filling the entry with junk first makes sure that the empty name seen below was written by
    // MakeEntry and was not there by chance.
    std::memset(&entry, 'x', sizeof entry);
    EXPECT_FALSE(MakeEntry(entry, "ABCDEFGHIJKLMNOPQ", "h"));
    EXPECT_STREQ(entry.name, ""); // zero-filled
    EXPECT_FALSE(MakeEntry(entry, "n", "123456789012345678901234567890123"));
    EXPECT_FALSE(MakeEntry(entry, "bad name", "h")); // copied, then invalid
    EXPECT_STREQ(entry.name, "bad name");
    // Equality covers name and address, both without regard to case. A different address alone
    // makes entries unequal, and so does a null pointer.
    const PrinterEntry a = Entry("Office", "Host.Example");
    const PrinterEntry b = Entry("OFFICE", "host.example");
    const PrinterEntry c = Entry("OFFICE", "other");
    EXPECT_TRUE(EntriesEqual(&a, &b));
    EXPECT_FALSE(EntriesEqual(&a, &c));
    EXPECT_FALSE(EntriesEqual(&a, nullptr));
}

TEST(SplitPrinterAddress, HostAndPort) {
    struct Case {
        const char* address;
        bool ok;
        const char* host;
        int port;
    };
    // Without a port the result is 21, the FTP default. A given port must lie in 1 to 65535 and be
    // all digits. Brackets separate an IPv6 host from its port; the bare fe80::1 is taken whole as
    // a host, not as a host with port 1.
    const Case cases[] = {
        {"10.0.0.5", true, "10.0.0.5", 21},
        {"10.0.0.5:2121", true, "10.0.0.5", 2121},
        {"printer.local:21", true, "printer.local", 21},
        {"[::1]:2100", true, "::1", 2100},
        {"[fe80::1]", true, "fe80::1", 21},
        {"fe80::1", true, "fe80::1", 21},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:21x", false, "", 0},
        {":21", false, "", 0},
        {"", false, "", 0},
        {"[::1", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string host;
        int port = 0;
        EXPECT_EQ(SplitPrinterAddress(c.address, host, port), c.ok) << c.address;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.address;
            EXPECT_EQ(port, c.port) << c.address;
        }
    }
}

TEST_F(AddressBook, LoadsAtMostTen) {
    // All 25 pairs are present and valid, so the limit alone cuts the list to ten, and index 9 is
    // the last one left.
    const CPrinterAddressBook book = LoadFrom(BookText(25, 3, 25));
    EXPECT_EQ(book.GetCount(), 10);
    EXPECT_EQ(book.GetSelected(), 3);
    PrinterEntry last;
    ASSERT_TRUE(book.GetAt(9, last));
    EXPECT_STREQ(last.name, "P9");
}

TEST_F(AddressBook, InvalidEntryIsSkippedAndDropsTheSelection) {
    // Pair 1 has no address, so P2 moves up from slot 2 to slot 1. The stored selection 2 becomes
    // -1 instead of being clamped to 1, which would only by luck be the printer the user chose.
    const CPrinterAddressBook book = LoadFrom(BookText(3, 2, 3, "1"));
    EXPECT_EQ(book.GetCount(), 2);
    EXPECT_EQ(book.GetSelected(), -1);
    PrinterEntry second;
    ASSERT_TRUE(book.GetAt(1, second));
    EXPECT_STREQ(second.name, "P2");
}

TEST_F(AddressBook, SelectionIsKeptInRange) {
    // Too high a selection falls back to the last entry, here 7 to 2 of three printers. A negative
    // one, or an empty book, gives -1. A negative count reads as zero even though a pair follows
    // it.
    EXPECT_EQ(LoadFrom(BookText(3, 7, 3)).GetSelected(), 2);
    EXPECT_EQ(LoadFrom(BookText(3, -5, 3)).GetSelected(), -1);
    EXPECT_EQ(LoadFrom(BookText(0, 4, 0)).GetSelected(), -1);
    EXPECT_EQ(LoadFrom(BookText(-2, 0, 1)).GetCount(), 0);
    EXPECT_EQ(LoadFrom("[MFP]\nMFP.Count=2\nMFP0.Name=A\nMFP0.IP=h\n").GetCount(),
              1); // missing pair
    EXPECT_EQ(LoadFrom("garbage\n\x01\x02[MFP\n").GetCount(), 0);
}

// A file may already hold names that differ only in case, and loading keeps both so no printer is
// lost. Add is stricter. Lookup ignores case too and returns the first match, here slot 0.
TEST_F(AddressBook, CaseDuplicatesLoadButAddRefusesAThird) {
    CPrinterAddressBook book =
        LoadFrom("[MFP]\nMFP.Count=2\nMFP.Last.Connected=1\nMFP0.Name=Office\nMFP0.IP=a\n"
                 "MFP1.Name=OFFICE\nMFP1.IP=b\n");
    EXPECT_EQ(book.GetCount(), 2);
    EXPECT_FALSE(book.Add(Entry("office", "c")));
    EXPECT_EQ(book.GetCount(), 2);
    EXPECT_EQ(book.FindByName("oFfIcE"), 0);
    EXPECT_EQ(book.FindByName(""), -1);
    EXPECT_EQ(book.FindByName(nullptr), -1);
    EXPECT_TRUE(book.Add(Entry("Lab", "c")));
}

// The list goes from A B C D to B C D, then B D C, then C D B, with C selected throughout at 2, 1,
// 2 and 0. Removing C leaves D B and no selection.
TEST_F(AddressBook, EditingKeepsTheSelectionOnItsPrinter) {
    CPrinterAddressBook book;
    for (const char* name : {"A", "B", "C", "D"})
        ASSERT_TRUE(book.Add(Entry(name, "h")));
    // With four entries, 4 is one past the end and refused. A negative index is not an error: it
    // clears the selection and is stored as -1.
    EXPECT_FALSE(book.Select(4));
    EXPECT_TRUE(book.Select(-7));
    EXPECT_EQ(book.GetSelected(), -1);
    ASSERT_TRUE(book.Select(2)); // C
    ASSERT_TRUE(book.RemoveAt(0));
    EXPECT_EQ(book.GetSelected(), 1); // still C
    ASSERT_TRUE(book.Swap(1, 2));
    EXPECT_EQ(book.GetSelected(), 2); // C moved
    ASSERT_TRUE(book.Swap(0, 2));
    EXPECT_EQ(book.GetSelected(), 0);
    EXPECT_FALSE(book.Swap(0, 3));
    ASSERT_TRUE(book.RemoveByName("c"));
    EXPECT_EQ(book.GetSelected(), -1); // the selected one went
    EXPECT_FALSE(book.RemoveByName("c"));
    EXPECT_FALSE(book.RemoveAt(5));
    // An entry with empty fields cannot replace a valid one.
    EXPECT_FALSE(book.SetAt(0, PrinterEntry{}));
    ASSERT_TRUE(book.SetAt(0, Entry("Z", "h2")));
    PrinterEntry entry;
    ASSERT_TRUE(book.GetAt(0, entry));
    EXPECT_STREQ(entry.name, "Z");
    EXPECT_FALSE(book.GetAt(-1, entry));

    CPrinterAddressBook copy;
    copy.CopyFrom(book);
    EXPECT_EQ(copy.GetCount(), book.GetCount());
    copy.Clear();
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(copy.GetSelected(), -1);
}

TEST_F(AddressBook, SaveReplacesTheSectionAndRoundTrips) {
    // The old section claims five printers and still holds a pair numbered 4. Unless saving drops
    // the whole section, that stale pair would remain behind the two new ones.
    WriteTextFile(m_folder / "user.ini",
                  "[VIEW]\nView.Sort.Key=1\n[MFP]\nMFP.Count=5\nMFP4.Name=Stale\nMFP4.IP=x\n");
    CPrinterAddressBook book;
    ASSERT_TRUE(book.Add(Entry("Office", "10.0.0.5:2121")));
    ASSERT_TRUE(book.Add(Entry("Lab", "lab.local")));
    book.Select(1);
    ASSERT_TRUE(book.Save(m_folder / "user.ini"));
    // Comparing the complete text fixes the order of the keys as well and shows that the other
    // section survives unchanged.
    EXPECT_EQ(ReadTextFile(m_folder / "user.ini"),
              "[VIEW]\nView.Sort.Key=1\n[MFP]\nMFP.Count=2\nMFP.Last.Connected=1\n"
              "MFP0.Name=Office\nMFP0.IP=10.0.0.5:2121\nMFP1.Name=Lab\nMFP1.IP=lab.local\n");
    CPrinterAddressBook loaded;
    ASSERT_TRUE(loaded.Load(m_folder / "user.ini"));
    EXPECT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetSelected(), 1);
    EXPECT_FALSE(loaded.Load(""));
    EXPECT_FALSE(book.Save(""));
}

} // namespace
