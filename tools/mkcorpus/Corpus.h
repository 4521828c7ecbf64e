#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The sample documents that tests and the demo put into a printer-simulator
// root folder: every top-level folder is a document box.

enum class CorpusKind { Jpeg, Tiff, Pdf, Text, Empty };

struct CorpusBox {
    const char* name;
    int64_t mtime; // seconds since 1970, UTC
};

struct CorpusFile {
    const char* box;
    const char* name;
    CorpusKind kind;
    int width;      // JPEG/TIFF: pixels of the first page; PDF: page width in points
    int height;     // likewise
    int components; // JPEG: 1 grey or 3 colour; TIFF: 1 (bits per sample); otherwise 0
    int pages;      // JPEG 1; TIFF and PDF their page count; otherwise 0
    int variant;    // JPEG: 1 photograph, 0 document; TIFF: 1 white is zero, 0 black is zero;
                    // PDF: 1 pages carry an embedded JPEG, 0 drawn pages
    int dpi;        // JPEG density and TIFF resolution
    int64_t mtime;  // seconds since 1970, UTC
};

inline constexpr const char* kCorpusBigBox = "BIG";
inline constexpr const char* kCorpusBigFile = "big.bin";
inline constexpr const char* kCorpusManyBox = "MANY";
// Names of the many small files: "file000001.bin" and on, or with another
// extension.
std::string CorpusManyFileName(int index, std::string_view extension = "bin");
// An extension of the many files: 1 to 8 ASCII letters or digits.
bool IsValidCorpusExtension(std::string_view extension);

std::span<const CorpusBox> StandardCorpusBoxes();
std::span<const CorpusFile> StandardCorpusFiles();

// The printer's rules: a box name has 1 to 8 upper-case letters or digits;
// a file name has 1 to 31 bytes and no path separator.
bool IsValidCorpusBoxName(std::string_view name);
bool IsValidCorpusFileName(std::string_view name);

// The exact bytes of one corpus file. Returns 1, or 0 with `error` set.
int MakeCorpusFile(const CorpusFile& file, std::vector<uint8_t>& bytes, std::string& error);

// Writes every standard box and file under `root` (created when missing;
// files of the same names are replaced, nothing else is touched) and gives
// each file and box its fixed modification time.
int WriteStandardCorpus(const std::string& root, std::string& error);

// Benchmark material: box BIG with one file of `megabytes` MiB, and box MANY
// with `count` files of `kilobytes` KiB each; incompressible, deterministic.
// The many files take the extensions in turn (file 1 the first); their
// bytes stay random whatever the extension says.
int WriteBigFile(const std::string& root, int megabytes, std::string& error);
int WriteManyFiles(const std::string& root, int count, int kilobytes, std::string& error,
                   const std::vector<std::string>& extensions = {"bin"});
