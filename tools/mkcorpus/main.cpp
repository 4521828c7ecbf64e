// mkcorpus: writes a printer-simulator root folder of sample documents.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Corpus.h"

namespace {

// Tells whether main may write into the folder without --force. The error_code overloads report
// failures without throwing, and a failure counts as "no", so a folder that cannot be examined is
// refused.
bool IsMissingOrEmpty(const std::string& dir) {
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        // exists also gives false when the lookup itself fails; only a clear ec means the path is
        // really absent.
        return !ec;
    }
    // The directory test must come first, because is_empty is also true for a regular file of zero
    // bytes.
    return std::filesystem::is_directory(dir, ec) && std::filesystem::is_empty(dir, ec);
}

} // namespace

// Whatever escapes the program (a full disk, no memory) ends it with a word
// and exit 1, never with an abort.
int main(int argc, char** argv) try {
    CLI::App app{"Writes a printer-simulator root folder: the top-level folders are document "
                 "boxes holding sample JPEG, TIFF and PDF files with fixed times.",
                 "mkcorpus"};
    std::string root;
    // Zero means not asked for. The range checks below start at 1, so a user cannot pass it by
    // hand.
    int bigMb = 0;
    int manyCount = 0;
    int manyKb = 0;
    std::vector<std::string> extensions{"bin"};
    bool force = false;
    bool noSamples = false;
    app.add_option("DIR", root, "Root folder to write (created when missing)")->required();
    app.add_option("--big", bigMb, "Also write box BIG with one file of MB mebibytes")
        ->check(CLI::Range(1, 1 << 20));
    auto* many = app.add_option("--many", manyCount, "Also write box MANY with N small files")
                     ->check(CLI::Range(1, 999999));
    auto* size = app.add_option("--size", manyKb, "Size of each of the many files in KiB")
                     ->check(CLI::Range(1, 1 << 20));
    auto* ext = app.add_option("--ext", extensions,
                               "Extensions of the many files, taken in turn (default bin)")
                    ->delimiter(',')
                    ->check([](const std::string& e) {
                        // Runs on each piece after the split at commas, so "jpg,tif" is checked as
                        // two extensions. An empty string means accepted; other text becomes the
                        // error message.
                        return IsValidCorpusExtension(e)
                                   ? std::string()
                                   : "an extension has 1 to 8 letters or digits: " + e;
                    });
    // --many and --size are accepted only together, so the file size cannot stay 0 when files are
    // asked for. --ext needs --many and through it --size.
    many->needs(size);
    size->needs(many);
    ext->needs(many);
    app.add_flag("--force", force, "Write into a folder that is not empty (same names replaced)");
    app.add_flag("--no-samples", noSamples, "Leave out the standard sample boxes");
    CLI11_PARSE(app, argc, argv);

    if (noSamples && bigMb == 0 && manyCount == 0) {
        std::fprintf(stderr, "mkcorpus: nothing to write\n");
        return 1;
    }
    // Has to run before the first write, after which the folder is no longer empty.
    if (!force && !IsMissingOrEmpty(root)) {
        std::fprintf(stderr, "mkcorpus: %s is not an empty folder (use --force to write into it)\n",
                     root.c_str());
        return 1;
    }
    std::string error;
    // Stops at the first step that fails, so error holds that step's message. What earlier steps
    // wrote stays in the folder.
    const bool ok = (noSamples || WriteStandardCorpus(root, error)) &&
                    (bigMb == 0 || WriteBigFile(root, bigMb, error)) &&
                    (manyCount == 0 || WriteManyFiles(root, manyCount, manyKb, error, extensions));
    if (!ok) {
        std::fprintf(stderr, "mkcorpus: %s\n", error.c_str());
        return 1;
    }
    std::printf("mkcorpus: wrote %s\n", root.c_str());
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "mkcorpus: %s\n", e.what());
    return 1;
} catch (...) {
    std::fprintf(stderr, "mkcorpus: failed\n");
    return 1;
}
