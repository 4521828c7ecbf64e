#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Corpus.h"

// Sample image files for the reader and viewer tests, written into a fresh
// temporary folder that goes with the object.
class CSampleFolder {
public:
    CSampleFolder();
    ~CSampleFolder();
    CSampleFolder(const CSampleFolder&) = delete;
    CSampleFolder& operator=(const CSampleFolder&) = delete;

    // With a trailing '/'.
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }

    // Writes bytes under name; returns the full path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    // Writes the standard sample document of that name (see Corpus.cpp).
    std::string WriteCorpusSample(const std::string& name) const;
    // Writes a generated document: kind Jpeg or Tiff with the given shape.
    std::string WriteGenerated(const std::string& name, CorpusKind kind, int width, int height,
                               int components, int pages, int variant) const;

private:
    std::string m_path;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
const CorpusFile* FindCorpusFile(const std::string& name);

// An 8-bit RGB TIFF of the given size (a colour scan).
bool WriteRgbTiff(const std::string& path, int width, int height);
// A 1-bit TIFF whose header claims width x height pixels but whose strip
// holds only a couple of rows (compression 1 none or 4 G4).
bool WriteOverclaimingTiff(const std::string& path, int width, int height, int compression);

// The layout of a 1-bit TIFF to write.
struct BilevelLayout {
    int compression = 1;   // TIFF code: 1 none, 3 G3, 4 G4, 5 LZW, 32773 PackBits
    int group3Options = 0; // G3 only: 1 for two-dimensional coding
    int fillOrder = 1;     // 2: lowest bit first, as many fax files
    int photometric = 0;
    int tileSide = 0;    // tiled with square tiles of this side, else strips
    int orientation = 0; // the Orientation tag, left out when 0
};
// Writes width x height pixels given as top-down rows of (width + 7) / 8
// bytes each.
bool WriteBilevelTiff(const std::string& path, const std::vector<uint8_t>& rows, int width,
                      int height, const BilevelLayout& layout);

// Pixels of a picture as top-down rows without padding: 1 (grey), 3 (red,
// green, blue) or 4 (CMYK ink, 255 full) bytes each.
struct SamplePicture {
    int width = 0;
    int height = 0;
    int components = 3;
    std::vector<uint8_t> pixels;
};
// A white picture with a black block over the top-left quarter of each
// side: where that corner lands tells how the picture was turned.
SamplePicture MarkedPicture(int width, int height, int components);
// An 8-bit RGB TIFF of those pixels with the given Orientation tag (0: none).
bool WriteRgbTiff(const std::string& path, const SamplePicture& picture, int orientation);
// The rows of a 1-bit TIFF (1 is black with photometric 0) of the picture:
// dark pixels become 1.
std::vector<uint8_t> BilevelRows(const SamplePicture& picture);
// A baseline JPEG of the picture; app1 (when not empty) is written as the
// body of an APP1 segment after the JFIF one. CMYK pictures are written
// inverted with Adobe's marker, as Photoshop writes them.
std::vector<uint8_t> EncodeJpeg(const SamplePicture& picture, const std::vector<uint8_t>& app1,
                                int quality = 92);
// The body of an APP1 segment: "Exif\0\0", a TIFF header in that byte order
// and one directory with the Orientation entry (then a 0 next-directory
// offset).
std::vector<uint8_t> ExifBlock(int orientation, bool bigEndian);

// Catches what is written to stderr while it lives: the readers must leave
// the terminal alone, whatever libjpeg and libtiff think of a file.
class CStderrCapture {
public:
    CStderrCapture();
    ~CStderrCapture();
    std::string Take();

private:
    bool m_active = true;
};
