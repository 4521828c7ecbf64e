#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ftp/BoxFileEntry.h"

// Thumbnail job states of an item.
inline constexpr int kJobStateNew = 0;
inline constexpr int kJobStateDone = 1;
inline constexpr int kJobStateFailed = 2;

// One file of the open box with what is known about it locally.
struct FileItem {
    BoxFileEntry entry;
    // The cached copy's path, whether or not the copy exists yet.
    std::string localPath;
    // Position in the filtered listing at load time: the key every other
    // part names the item by.
    int32_t id = -1;
    int32_t jobState = kJobStateNew;
    int32_t hasThumbnail = 0;
    int32_t pageCount = -1;
    int32_t width = -1;
    int32_t height = -1;
    // A packed device-independent bitmap; copies of the item share it.
    std::shared_ptr<const std::vector<uint8_t>> thumbnail;
    // Handle of the PDF page library, 0 = none.
    int32_t pdfDocument = 0;
};
