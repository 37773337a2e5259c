/*
 * Maps quarter notes to pixels for the song view and lays out the rows of its lanes. A
 * SongTimeline fixes the bar count and view start, and x() and ppqAt() convert in both directions
 * with the gutter as origin. snap() and waveColumns() go through ppqAt(), so dragging and drawing
 * agree on where a bar lies. laneRows() works apart from that: it first lists rows from the takes,
 * then gives each a height and a y.
 */
#include "ui/SongTimeline.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ln
{

namespace
{
    constexpr int pixelsPerBar = 41;
    constexpr int fewestBars = 16, mostBars = 64;
    constexpr int columnWidth = 3;
    constexpr int firstColumn = SongTimeline::gutter + 1;
    constexpr int passRowHeight = 40;
    constexpr int lanesTop = 28;
    constexpr int trackFoldHeight = 28, trackRowHeight = 26;
}

// A width of 1124 leaves 984 px after the gutter, so 24 bars; narrow views still get 16. In 6/8 a
// bar is 6 * 4 / 8 = 3 quarter notes, and the limits keep that length above 0 because it is
// divided by later.
SongTimeline::SongTimeline (int viewWidth, int numerator, int denominator, double startPpq)
    : width (viewWidth),
      bars (std::clamp ((viewWidth - gutter) / pixelsPerBar, fewestBars, mostBars)),
      barLength (std::max (numerator, 1) * 4.0 / std::max (denominator, 1)),
      viewStart (std::max (startPpq, 0.0))
{
}

float SongTimeline::x (double ppq) const noexcept
{
    return (float) ((ppq - viewStart) / visibleLength() * (width - gutter) + gutter);
}

double SongTimeline::ppqAt (double xPosition) const noexcept
{
    return visibleLength() * (xPosition - gutter) / std::max (width - gutter, 1) + viewStart;
}

double SongTimeline::snap (double xPosition) const noexcept
{
    return std::max (std::round (ppqAt (xPosition) / barLength) * barLength, 0.0);
}

double SongTimeline::followed (double position, bool stopped) const noexcept
{
    if (stopped && position >= viewStart && position <= viewStart + visibleLength() - barLength)
        return viewStart;
    // The nudge keeps a position a hair below a bar line from counting as the bar before. With 16
    // bars shown, 5 stay to the left: bar index 20 gives a view start at index 15.
    const auto bar = (long long) std::floor (position / barLength + 0.000001);
    return (double) std::max (bar - (long long) (bars * 5 / 16), 0LL) * barLength;
}

std::vector<WaveColumn> waveColumns (const SongTimeline& t, const PeakMap& peaks, int x0, int x1, float floor)
{
    std::vector<WaveColumn> columns;
    // Columns keep to one grid from x 141 whatever x0 is, so x0 = 145 begins at 147.
    const auto first = firstColumn + columnWidth * std::max ((int) std::ceil ((x0 - firstColumn) / (double) columnWidth), 0);
    for (int x = first; x < std::min (x1, t.width); x += columnWidth)
    {
        const auto fromTick = (int) std::floor (t.ppqAt (x) * peakTicksPerQuarter);
        const auto toTick = (int) std::floor (t.ppqAt (x + columnWidth) * peakTicksPerQuarter);
        // Stays unset where the map has no entry, so that a gap yields no column while a stored 0
        // can.
        std::optional<float> peak;
        for (auto it = peaks.lower_bound (fromTick); it != peaks.end() && it->first <= toTick; ++it)
            peak = std::max (peak.value_or (0.0f), it->second);
        if (peak && *peak >= floor)
            columns.push_back ({ x, *peak });
    }
    return columns;
}

float takeWaveGain (const TakeEntry& entry) noexcept
{
    if (entry.spans.empty() || entry.referenceLevel <= 0.0f)
        return 1.0f;
    // A level of 0.425 gives 2; 0.1 would give 8.5 and is held at 4.
    return std::clamp (0.85f / entry.referenceLevel, 1.0f, 4.0f);
}

int tracksHeight (const ViewState& state, bool tracksOpen) noexcept
{
    if (state.tracks.empty())
        return 0;
    return trackFoldHeight + (tracksOpen ? trackRowHeight * (int) state.tracks.size() : 0);
}

namespace
{
    std::vector<LaneRow> rowsNewestFirst (const ViewState& state, const std::vector<int>& unfolded)
    {
        std::vector<LaneRow> rows;
        const auto& takes = state.takes;
        if (state.takeOn && (takes.empty() || takes.back().takeNumber != state.takeNumber))
            rows.push_back ({ LaneRow::Kind::armed });

        // Groups neighbouring entries, so the passes of a take must be adjacent. Take numbers 1,
        // 1, 2 give a row for index 2 with count 1, then one for index 1 with count 2.
        for (auto newest = (int) takes.size() - 1; newest >= 0;)
        {
            auto oldest = newest;
            while (oldest > 0 && takes[(size_t) oldest - 1].takeNumber == takes[(size_t) newest].takeNumber)
                --oldest;
            rows.push_back ({ LaneRow::Kind::take, newest, newest - oldest + 1 });
            if (std::find (unfolded.begin(), unfolded.end(), takes[(size_t) newest].takeNumber) != unfolded.end())
                for (auto pass = newest; pass >= oldest; --pass)
                    rows.push_back ({ LaneRow::Kind::pass, pass, 1 });
            newest = oldest - 1;
        }
        if (rows.empty())
            rows.push_back ({ LaneRow::Kind::empty });
        return rows;
    }
}

std::vector<LaneRow> laneRows (const ViewState& state, const std::vector<int>& unfoldedTakes, int laneHeight,
                               int visibleHeight, int tracksAreaHeight)
{
    auto rows = rowsNewestFirst (state, unfoldedTakes);
    const auto passRows = (int) std::count_if (rows.begin(), rows.end(), [] (const LaneRow& r) { return r.kind == LaneRow::Kind::pass; });
    const auto otherRows = (int) rows.size() - passRows;
    // Can be negative when passes fill the view; the 44 px minimum below then applies. A free
    // height of 344 gives four lanes 86 px each, while two lanes stop at 120.
    const auto free = visibleHeight - passRowHeight * passRows - tracksAreaHeight - lanesTop;

    auto y = lanesTop;
    for (auto& row : rows)
    {
        if (row.kind == LaneRow::Kind::pass)
            row.height = passRowHeight;
        else if (laneHeight > 0)
            row.height = laneHeight;
        else if (row.kind == LaneRow::Kind::empty)
            row.height = std::max (free, 44);
        else
            row.height = std::clamp (free / std::max (otherRows, 1), 44, 120);
        row.y = y;
        y += row.height;
    }
    return rows;
}

} // namespace ln
