#pragma once

#include "common/CloudTake.h"

#include <vector>

// The rows the cloud takes sheet lists: a header for each song, then its takes.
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
// under "Older takes"; inside a song the service's order. A song is titled with its first take's
// song name, or "Older takes" when that take has none.
std::vector<Row> rows (const std::vector<CloudTake>& takes);
} // namespace ln::cloudtakes
