/*
 * Turns the counts of a file listing into a one-line text and a longer tip. Text gives the file
 * count and size, or shown against listed, then how many were left out; Tip names those up to a
 * limit.
 */
#include "filelist/ListSummary.h"

#include <algorithm>

#include "filelist/SizeText.h"
#include "session/FtpSession.h"
#include "util/ResourceLibrary.h"

namespace {

constexpr uint32_t kFilesText = 2220;
constexpr uint32_t kOneFileText = 2221;
constexpr uint32_t kShownText = 2222;
constexpr uint32_t kOneLeftOutText = 2223;
constexpr uint32_t kLeftOutText = 2224;
constexpr uint32_t kLeftOutHeading = 2225;
constexpr uint32_t kMoreText = 2226;

// A resource text with two "%s", filled in order.
std::string WithTwo(uint32_t id, const std::string& first, const std::string& second) {
    // The inner call fills the first "%s", which leaves the second for the outer one.
    return FormatMessageWith(FormatMessageWith(LoadText(id), first), second);
}

} // namespace

std::string ListSummary::Text() const {
    std::string text;
    // A difference is tested first, so shown 0 with listed 1 gives the two counts and no size.
    if (shown != listed)
        text = WithTwo(kShownText, GroupedDigits(shown), GroupedDigits(listed));
    else if (listed == 1)
        text = FormatMessageWith(LoadText(kOneFileText), SizeText(bytes));
    else
        text = WithTwo(kFilesText, GroupedDigits(listed), SizeText(bytes));
    if (leftOut.size() == 1)
        text += "; " + LoadText(kOneLeftOutText);
    else if (!leftOut.empty())
        text += "; " + FormatMessageWith(LoadText(kLeftOutText),
                                         GroupedDigits(static_cast<int64_t>(leftOut.size())));
    return text;
}

std::string ListSummary::Tip() const {
    if (leftOut.empty())
        return std::string();
    std::string tip = LoadText(kLeftOutHeading);
    const std::size_t named = std::min(leftOut.size(), kTipNames);
    for (std::size_t i = 0; i < named; ++i)
        tip += "\n" + leftOut[i];
    // With kTipNames + 2 entries left out, named stops at kTipNames and this closing line counts
    // 2.
    if (named < leftOut.size())
        tip +=
            "\n" + FormatMessageWith(LoadText(kMoreText),
                                     GroupedDigits(static_cast<int64_t>(leftOut.size() - named)));
    return tip;
}
