/*
 * Builds the tip text by appending one labelled line for each fact the item holds. Name, type,
 * size and date come first and decide whether there is a tip at all. The facts for thumbnail mode
 * are only added to a tip that already has text.
 */
#include "filelist/InfoTip.h"

#include <cstring>

#include "filelist/DateText.h"
#include "filelist/FileItem.h"
#include "filelist/SizeText.h"
#include "util/ResourceLibrary.h"

namespace {

constexpr uint32_t kNameLabel = 5150;
constexpr uint32_t kSizeLabel = 5151;
constexpr uint32_t kTypeLabel = 5152;
constexpr uint32_t kDimensionsLabel = 5153;
constexpr uint32_t kPagesLabel = 5154;
constexpr uint32_t kDateLabel = 5155;
constexpr uint32_t kNoPreviewText = 2236;

std::string Line(uint32_t label, const std::string& value) {
    return LoadText(label) + " : " + value;
}

} // namespace

std::string BuildInfoTip(const FileItem& item, const std::string& typeName,
                         const std::string& dateOrder, bool thumbnailMode) {
    std::string tip;
    // The name may fill its array without a terminating zero, so the array's size bounds the
    // length.
    const std::string name(item.entry.name, strnlen(item.entry.name, sizeof item.entry.name));
    if (!name.empty())
        tip += Line(kNameLabel, name) + "\n";
    if (item.entry.type >= 0 && item.entry.type <= 2)
        tip += Line(kTypeLabel, typeName) + "\n";
    if (item.entry.size >= 0)
        tip += Line(kSizeLabel, KilobyteDigits(item.entry.size)) + "KB\n";
    std::string date;
    // The date line ends without a line break, so whatever follows it has to start with one.
    if (item.entry.time > 0 && FormatListDate(dateOrder, item.entry.time, false, date))
        tip += Line(kDateLabel, date);
    // Leaving here also guarantees that tip.back() below has a character to look at.
    if (tip.empty())
        return tip;
    if (thumbnailMode && item.width > 0 && item.height > 0)
        tip += "\n" + Line(kDimensionsLabel,
                           std::to_string(item.width) + "x" + std::to_string(item.height));
    if (thumbnailMode && item.pageCount > 0)
        tip += "\n" + Line(kPagesLabel, std::to_string(item.pageCount));
    // A TIFF the thumbnails leave out by rule shows its type icon; the tip
    // says why, so that it does not pass for a failure.
    if (thumbnailMode && item.entry.type == 1 && item.jobState == kJobStateDone &&
        item.hasThumbnail == 0)
        tip += (tip.back() == '\n' ? "" : "\n") + LoadText(kNoPreviewText);
    return tip;
}
