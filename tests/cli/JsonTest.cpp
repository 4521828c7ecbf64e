// --json of every command, parsed back: one object a line, "type" on each,
// the summary last with the command's exit code and its documented fields.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "CliRun.h"
#include "MfpServer.h"
#include "StartMfp.h"

using namespace clirun;
using nlohmann::json;

namespace {

// Runs the CLI against servers started on temporary directories and checks the JSON it prints.
// Parsed turns the output into objects, Checked tests the rules the commands share, and each test
// then looks at the fields of its own command, often through OfType. The fixture's files fix the
// expected numbers, so a change in SetUp shifts counts and byte totals in several tests. Verify,
// unpack and restore need a set folder, so Backup has to succeed before them.
const std::string kAdmin = "ARKLETO_PASSWORD=admin";

// Every line of out as JSON; fails the test on a line that is not.
std::vector<json> Parsed(const std::string& out) {
    std::vector<json> objects;
    for (const std::string& line : Lines(out)) {
        // With exceptions turned off, a malformed line gives a discarded value instead of a throw.
        // It is not an object, so the next check reports the line and the loop goes on.
        json object = json::parse(line, nullptr, false);
        EXPECT_TRUE(object.is_object()) << line;
        if (object.is_object()) {
            objects.push_back(object);
        }
    }
    return objects;
}

// The lines of a --json run, checked for what every command owes: a type on
// each, one summary, last, with the exit code and the shared fields.
std::vector<json> Checked(const Result& r, const std::string& command) {
    std::vector<json> lines = Parsed(r.out);
    EXPECT_FALSE(lines.empty()) << r.out << r.err;
    // EXPECT does not stop the function, and back() on an empty vector is undefined, so an empty
    // run leaves here. Callers must cope with an empty result.
    if (lines.empty()) {
        return lines;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains("type")) << lines[i];
        // The equality checks both directions: a summary before the end fails, and so does a last
        // line of another type. With three lines, just index 2 may be the summary. On this
        // non-const object the subscript also adds a null "type" where it is missing, so the const
        // lookup in OfType still finds the key.
        EXPECT_EQ(lines[i]["type"] == "summary", i + 1 == lines.size()) << lines[i];
    }
    const json& summary = lines.back();
    EXPECT_EQ(summary["command"], command);
    EXPECT_EQ(summary["exit_code"], r.exitCode);
    EXPECT_TRUE(summary["duration_seconds"].is_number());
    EXPECT_TRUE(summary["warnings"].is_array());
    // The key must be there on success too, where Backup expects it to be null.
    EXPECT_TRUE(summary.contains("error"));
    return lines;
}

std::vector<json> OfType(const std::vector<json>& lines, const std::string& type) {
    std::vector<json> out;
    for (const json& line : lines) {
        if (line["type"] == type) {
            out.push_back(line);
        }
    }
    return out;
}

class JsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_printer.WriteFile("SCAN01/page one.jpg", std::string(3000, 'j'));
        // The time is a whole minute (18333334 * 60), so a listing that shows minutes but no
        // seconds can still give it back exactly.
        m_printer.SetTime("SCAN01/page one.jpg", 1100000040);
        m_printer.WriteFile("SCAN01/b.tif", "tiff bytes");
        // A name the backup leaves out (31 characters): a warning.
        m_printer.WriteFile("SCAN01/ABCDEFGHIJKLMNOPQRSTUVWXYZ0.pdf", "left out");
        m_printer.WriteFile("PUBLIC/pub.pdf", "%PDF-1.4 small");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its printer.
        ASSERT_TRUE(StartMfp(m_printer, m_server, ""));
    }

    // A backup's set folder, from its --json summary.
    std::string Backup(const std::string& base) {
        const Result r = RunCli(m_home,
                                {"--quiet", "backup", m_server.Address(), "--name", "MFP1", "--to",
                                 base, "--no-log", "--json"},
                                {kAdmin});
        const auto lines = Checked(r, "backup");
        // Exit code 3 stands for success with warnings; here it comes from the name that is too
        // long.
        EXPECT_EQ(r.exitCode, 3) << r.err;
        if (lines.empty()) {
            // ASSERT macros need a void function, so failure is passed on as an empty string,
            // which the caller asserts against.
            return "";
        }
        const json& summary = lines.back();
        EXPECT_EQ(summary["files"], 3);
        EXPECT_EQ(summary["files_copied"], 3);
        EXPECT_EQ(summary["files_linked"], 0);
        EXPECT_EQ(summary["files_left_out"], 1);
        // The three copied files: page one.jpg, b.tif and pub.pdf. The 8 bytes of the left-out
        // file do not count.
        EXPECT_EQ(summary["bytes"], 3000 + 10 + 14);
        EXPECT_TRUE(summary["error"].is_null()) << summary;
        EXPECT_FALSE(summary["warnings"].empty()) << summary;
        // The conversion to a string throws if the field holds another JSON type.
        return summary["set_folder"];
    }

    CTempDir m_home;
    CTempDir m_printer;
    // Declared after m_printer, so it is destroyed before the directory it was started on.
    CMfpServer m_server;
};

} // namespace

TEST_F(JsonTest, ListingsStreamOneObjectPerEntry) {
    const Result boxes = RunCli(m_home, {"boxes", m_server.Address(), "--json"});
    auto lines = Checked(boxes, "boxes");
    EXPECT_EQ(boxes.exitCode, 0) << boxes.err;
    // Two boxes and the summary; fatal, because the indexes below rely on it.
    ASSERT_EQ(lines.size(), 3u) << boxes.out;
    EXPECT_EQ(lines[0]["name"], "PUBLIC");
    EXPECT_EQ(lines[1]["name"], "SCAN01");
    EXPECT_EQ(lines[2]["boxes"], 2);

    const Result files =
        RunCli(m_home, {"files", m_server.Address(), "SCAN01", "--json"}, {"ARKLETO_PASSWORD=box"});
    lines = Checked(files, "files");
    EXPECT_EQ(files.exitCode, 0) << files.err;
    const auto entries = OfType(lines, "file");
    // SCAN01 holds three files, but the one with the 31-character name gets no "file" object.
    ASSERT_EQ(entries.size(), 2u) << files.out;
    // Looked up by name, so the test does not depend on the order of the listing.
    const auto page = std::find_if(entries.begin(), entries.end(),
                                   [](const json& e) { return e["name"] == "page one.jpg"; });
    ASSERT_NE(page, entries.end());
    EXPECT_EQ((*page)["size"], 3000);
    EXPECT_EQ((*page)["time"], 1100000040);
    EXPECT_EQ(lines.back()["files_listed"], 2);
    EXPECT_EQ(lines.back()["box"], "SCAN01");
}

TEST_F(JsonTest, AFailureCarriesItsCodeAndText) {
    const Result r = RunCli(m_home, {"files", m_server.Address(), "SCAN01", "--json"},
                            {"ARKLETO_PASSWORD=wrong"});
    const auto lines = Checked(r, "files");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The summary stands alone: a refused login gives no "file" object before it.
    ASSERT_EQ(lines.size(), 1u) << r.out;
    const json& error = lines.back()["error"];
    ASSERT_TRUE(error.is_object()) << lines.back();
    EXPECT_TRUE(error["code"].is_number()) << error;
    EXPECT_GT(error["code"].get<int>(), 0);
    EXPECT_FALSE(error["text"].get<std::string>().empty());
    EXPECT_NE(r.err.find(error["text"].get<std::string>()), std::string::npos)
        << "the same text a person reads";
}

TEST_F(JsonTest, BackupVerifyUnpackAndRestoreSummariseTheSet) {
    CTempDir sets;
    const std::string set = Backup(sets.Path());
    ASSERT_FALSE(set.empty());
    struct stat st {};
    // The reported folder must exist under exactly the path given, since the commands below take
    // it as their argument.
    ASSERT_EQ(::stat(set.c_str(), &st), 0) << set;

    const Result verify = RunCli(m_home, {"verify", set, "--json"});
    auto lines = Checked(verify, "verify");
    // Each stored file is "ok", yet the code is 3: the set remembers the file its backup left out,
    // and unpack and restore below end with 3 for the same set.
    EXPECT_EQ(verify.exitCode, 3) << verify.err;
    EXPECT_EQ(OfType(lines, "file").size(), 3u);
    for (const json& file : OfType(lines, "file")) {
        EXPECT_EQ(file["state"], "ok") << file;
    }
    ASSERT_EQ(OfType(lines, "left_out").size(), 1u) << verify.out;
    EXPECT_EQ(OfType(lines, "left_out")[0]["name"], "ABCDEFGHIJKLMNOPQRSTUVWXYZ0.pdf");
    EXPECT_EQ(lines.back()["outcome"], "complete_with_warnings");
    EXPECT_EQ(lines.back()["set_folder"], set);
    EXPECT_EQ(lines.back()["files_left_out"], 1);

    const std::string target = m_home.Path() + "/unpacked";
    const Result unpack = RunCli(m_home, {"unpack", set, "--to", target, "--json"});
    lines = Checked(unpack, "unpack");
    EXPECT_EQ(unpack.exitCode, 3) << unpack.err;
    EXPECT_EQ(OfType(lines, "file").size(), 3u);
    EXPECT_EQ(lines.back()["files_written"], 3);
    EXPECT_EQ(lines.back()["target"], target);

    // A second printer with nothing on it, under another name than the backup's, so whatever is
    // found there afterwards came from the restore.
    CTempDir emptyRoot;
    CMfpServer second;
    ASSERT_TRUE(StartMfp(emptyRoot, second, ""));
    const Result restore = RunCli(
        m_home,
        {"-q", "restore", second.Address(), "--name", "MFP2", "--from", set, "--no-log", "--json"},
        {kAdmin});
    lines = Checked(restore, "restore");
    EXPECT_EQ(restore.exitCode, 3) << restore.err;
    EXPECT_EQ(OfType(lines, "left_out").size(), 1u) << restore.out;
    EXPECT_EQ(lines.back()["set_folder"], set);
    EXPECT_EQ(lines.back()["files_left_out"], 1);
    // Reads the content from the second printer's own directory, so the test does not rest on the
    // summary's word alone.
    EXPECT_EQ(emptyRoot.ReadFile("SCAN01/page one.jpg"), std::string(3000, 'j'));
}

TEST_F(JsonTest, BackupAllWritesAnObjectPerPrinterAndCountsThem) {
    CTempDir bad;
    CMfpServer refusing;
    // This server expects another admin password than the one in kAdmin, which makes the second
    // printer of the book fail.
    ASSERT_TRUE(StartMfp(bad, refusing, "", {"--admin-password", "other"}));
    const std::string book = m_home.WriteFile(
        "book.ini", "[MFP]\nMFP.Count=2\nMFP0.Name=GOOD\nMFP0.IP=" + m_server.Address() +
                        "\nMFP1.Name=BAD\nMFP1.IP=" + refusing.Address() + "\n");
    CTempDir sets;
    const Result r = RunCli(m_home,
                            {"--quiet", "--timeout", "5", "backup-all", "--to", sets.Path(),
                             "--book", book, "--log-dir", m_home.Path() + "/logs", "--json"},
                            {kAdmin});
    const auto lines = Checked(r, "backup-all");
    // The failed printer decides the code of the whole run: 1, although the other printer ended
    // with 3.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto printers = OfType(lines, "printer");
    ASSERT_EQ(printers.size(), 2u) << r.out;
    EXPECT_EQ(printers[0]["printer"], "GOOD");
    EXPECT_EQ(printers[0]["result"], "warnings");
    EXPECT_EQ(printers[0]["exit_code"], 3);
    EXPECT_EQ(printers[0]["files"], 3);
    EXPECT_EQ(printers[0]["files_downloaded"], 3);
    EXPECT_EQ(printers[0]["files_left_out"], 1);
    EXPECT_NE(printers[0]["set_folder"].get<std::string>().find("/GOOD_"), std::string::npos);
    EXPECT_EQ(printers[1]["result"], "failed");
    EXPECT_EQ(printers[1]["exit_code"], 1);
    // Here "error" is plain text, unlike the object with code and text in the summary of a failed
    // command.
    EXPECT_NE(printers[1]["error"].get<std::string>().find("(937)"), std::string::npos)
        << printers[1];
    EXPECT_EQ(lines.back()["printers"], 2);
    EXPECT_EQ(lines.back()["printers_with_warnings"], 1);
    EXPECT_EQ(lines.back()["printers_failed"], 1);
}
