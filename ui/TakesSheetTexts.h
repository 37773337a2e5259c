#pragma once

#include "ui/StatusTexts.h"
#include "ui/ViewState.h"

#include <vector>

// What the cloud takes sheet lists and says, apart from how it is drawn.
namespace ln::cloudtakes
{
constexpr int songRowHeight = 58, takeRowHeight = 44;

// A song's header, or one take under it.
struct Row
{
    int y = 0, height = 0;
    int entry = -1;   // index into the cloud takes; -1 for a song's header
    int count = 0;    // a header's number of takes
    juce::String title;

    bool isSong() const noexcept { return entry < 0; }
    int bottom() const noexcept { return y + height; }
};

// The takes grouped by song, each song where its first take stands, the takes without one last
// under "Older takes"; inside a song the service's order.
std::vector<Row> rows (const std::vector<CloudTakeInfo>& takes);

// The listed takes neither on this computer nor on their way to it.
juce::StringArray notYetDownloaded (const ViewState&);

juce::String caption (const ViewState&);
status::Line message (const ViewState&);
juce::String footer (const ViewState&);
juce::String manageLabel (const juce::String& webHost);

juce::String clock (double seconds);   // "3:07"
juce::String detail (const CloudTakeInfo&, const ViewState&);
juce::String uploadDate (double secondsSince1970);
juce::String deleteQuestion (const CloudTakeInfo&);
} // namespace ln::cloudtakes
