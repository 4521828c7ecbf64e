#pragma once

// What the view commands choose and what the file list shows. The settings
// file, the file records and the application events carry these as their
// numbers: ToInt gives the number, the From... readers take one back.

enum class DisplayMode : int { kIcons = 0, kDetails = 1, kThumbnails = 2 };

enum class SortKey : int { kName = 0, kDate = 1, kSize = 2, kType = 3 };

// 80, 120 and 160 pixels square.
enum class ThumbnailSize : int { kSmall = 0, kMedium = 1, kLarge = 2 };

// The type code of a printer file, from its extension.
enum class FileType : int { kOther = -1, kJpeg = 0, kTiff = 1, kPdf = 2 };

template <typename Enum> constexpr int ToInt(Enum value) {
    return static_cast<int>(value);
}

// Numbers outside a range become the value the settings file falls back to.
constexpr DisplayMode DisplayModeFrom(int mode) {
    return mode >= 0 && mode <= 2 ? static_cast<DisplayMode>(mode) : DisplayMode::kIcons;
}
constexpr SortKey SortKeyFrom(int key) {
    return key >= 0 && key <= 3 ? static_cast<SortKey>(key) : SortKey::kName;
}
constexpr ThumbnailSize ThumbnailSizeFrom(int type) {
    return type >= 0 && type <= 2 ? static_cast<ThumbnailSize>(type) : ThumbnailSize::kMedium;
}
constexpr FileType FileTypeFrom(int code) {
    return code >= 0 && code <= 2 ? static_cast<FileType>(code) : FileType::kOther;
}
