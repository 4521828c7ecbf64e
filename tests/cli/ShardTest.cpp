// Which printers a host of a sharded backup-all takes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli/FleetShard.h"

namespace {

// Names run from MFP001 to MFP100. The first and last slots are then overwritten, so 98 names of
// that pattern and two irregular ones remain.
std::vector<std::string> HundredPrinters() {
    std::vector<std::string> names;
    for (int i = 1; i <= 100; ++i) {
        char name[16];
        // The %03d padding gives six characters and a terminator, which leaves room to spare in
        // the 16 bytes.
        std::snprintf(name, sizeof name, "MFP%03d", i);
        names.emplace_back(name);
    }
    // Names people give: lower case, blanks, UTF-8.
    names.back() = "Empfang Stö 2";
    names[0] = "lab printer";
    return names;
}

} // namespace

// For each count from 1 to 5 a fresh shard is parsed for every index and asked about all names.
// The tally per name must end at exactly 1: a 0 would be a printer that no host backs up, a 2 one
// that two hosts back up.
TEST(ShardTest, EveryPrinterOfABookFallsInExactlyOneShard) {
    const std::vector<std::string> names = HundredPrinters();
    for (uint32_t count = 1; count <= 5; ++count) {
        SCOPED_TRACE(count);
        std::vector<int> taken(names.size(), 0);
        for (uint32_t index = 0; index < count; ++index) {
            CFleetShard shard;
            std::string why;
            ASSERT_TRUE(
                shard.Parse(std::to_string(index) + "/" + std::to_string(count), nullptr, why))
                << why;
            int held = 0;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (shard.Holds(names[i])) {
                    ++taken[i];
                    ++held;
                }
            }
            // Not a proof of spread, but a hash that put everything in one
            // shard would leave hosts idle.
            EXPECT_GT(held, 0) << "shard " << index << " is empty";
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(taken[i], 1) << names[i];
        }
    }
}

TEST(ShardTest, TheHashIsTheDocumentedFnv1a64) {
    // Every host and every version must agree, so the values are fixed.
    EXPECT_EQ(CFleetShard::Hash(""), 0xcbf29ce484222325ULL);
    // Changing the hash would move printers between shards, and hosts running different builds
    // would then skip or repeat some.
    EXPECT_EQ(CFleetShard::Hash("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(CFleetShard::Hash("MFP01"), 0x9430ef406e9bcc81ULL);
    CFleetShard shard;
    std::string why;
    // The hash of MFP01 ends in 0x81, which leaves remainder 1 when divided by 4, in agreement
    // with shard 1 of 4 holding it.
    ASSERT_TRUE(shard.Parse("1/4", nullptr, why));
    EXPECT_TRUE(shard.Holds("MFP01"));
}

// The index counts from zero and must stay below the count, so 4/5 passes and 5/5 does not. With
// "auto" the index comes from the second argument, under the same range rule: "2" fits auto/3, "3"
// does not.
TEST(ShardTest, ParseTakesKOfNAndRefusesTheRest) {
    struct Case {
        const char* text;
        const char* index; // JOB_COMPLETION_INDEX, nullptr: unset
        bool ok;
        uint32_t k;
        uint32_t n;
    };
    const Case cases[] = {
        {"0/1", nullptr, true, 0, 1},
        {"4/5", nullptr, true, 4, 5},
        {"auto/3", "2", true, 2, 3},
        {"auto/3", "0", true, 0, 3},
        {"5/5", nullptr, false, 0, 0},
        {"0/0", nullptr, false, 0, 0},
        {"-1/3", nullptr, false, 0, 0},
        {"1", nullptr, false, 0, 0},
        {"1/", nullptr, false, 0, 0},
        {"/3", nullptr, false, 0, 0},
        {" 1/3", nullptr, false, 0, 0},
        {"1/3/4", nullptr, false, 0, 0},
        {"1/99999999999", nullptr, false, 0, 0},
        {"auto/3", nullptr, false, 0, 0},
        {"auto/3", "", false, 0, 0},
        {"auto/3", "3", false, 0, 0},
        {"auto/3", "x", false, 0, 0},
    };
    for (const Case& c : cases) {
        // A null index is replaced by a word here because appending a null pointer to a
        // std::string is undefined.
        SCOPED_TRACE(std::string(c.text) + " index " + (c.index ? c.index : "unset"));
        CFleetShard shard;
        std::string why;
        EXPECT_EQ(shard.Parse(c.text, c.index, why), c.ok);
        // The zeros in the refused rows are fillers and are not compared. A refusal must instead
        // leave a reason for the user.
        if (c.ok) {
            EXPECT_EQ(shard.Index(), c.k);
            EXPECT_EQ(shard.Count(), c.n);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}
