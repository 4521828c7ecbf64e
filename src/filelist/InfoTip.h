#pragma once

#include <string>

struct FileItem;

// The info tip of an item, one line per known fact, labels from the
// resource library: name (5150), type (5152, for JPEG, TIFF and PDF), size
// in kilobytes (5151, when not negative), date (5155, when the time stamp
// is positive); in thumbnail mode also the pixel size (5153) and the page
// count (5154) when known, and for a TIFF handled without a picture (one
// the thumbnails do not show by rule) why it has none. "" when none of the
// first four applies.
// typeName is the name the view shows for the item's type; dateOrder the
// order code of the date.
std::string BuildInfoTip(const FileItem& item, const std::string& typeName,
                         const std::string& dateOrder, bool thumbnailMode);
