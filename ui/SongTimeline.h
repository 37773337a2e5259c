#pragma once

#include "engine/PeakMap.h"
#include "ui/ViewState.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace ln
{

// The song view's timeline: which bars a width shows and where a quarter note falls. Every drawing of
// the song view and its lanes shares it.
struct SongTimeline
{
    static constexpr int gutter = 140;   // the label column left of the timeline

    int width = 0;
    int bars = 16;
    double barLength = 4.0;   // quarter notes
    double viewStart = 0.0;   // quarter notes at the left edge, a whole number of bars

    SongTimeline (int viewWidth, int numerator, int denominator, double startPpq);

    double visibleLength() const noexcept { return bars * barLength; }
    float x (double ppq) const noexcept;
    double ppqAt (double xPosition) const noexcept;
    // The bar start nearest to an x, never before the song's start.
    double snap (double xPosition) const noexcept;
    // The view start that keeps a followed position in sight; the same one while stopped inside the view.
    double followed (double position, bool stopped) const noexcept;
};

// One column of a waveform: its x and the largest peak of the ticks it covers.
struct WaveColumn
{
    int x = 0;
    float peak = 0.0f;
};

// The 3-px columns of a waveform between x0 and x1, with a peak where the map has one; a track's
// waveform leaves out peaks below its floor.
std::vector<WaveColumn> waveColumns (const SongTimeline&, const PeakMap&, int x0, int x1, float floor = 0.0f);

// How much louder a take's waveform is drawn: a quiet take is raised up to four times, a loud one never cut.
float takeWaveGain (const TakeEntry& entry) noexcept;

// The lanes' rows: the armed take, an empty lane, a take with its newest pass, or one pass of an unfolded take.
struct LaneRow
{
    enum class Kind
    {
        armed,
        empty,
        take,
        pass
    };
    Kind kind = Kind::empty;
    int index = -1;   // into the state's takes
    int count = 0;    // passes of a take row
    int y = 0, height = 0;
};

// Rows for the takes, newest first, stacked from y 28. A lane height of 0 shares the free height.
std::vector<LaneRow> laneRows (const ViewState&, const std::vector<int>& unfoldedTakes, int laneHeight,
                               int visibleHeight, int tracksHeight);

// The tracks area's height: a fold line, and a line per track while it is open.
int tracksHeight (const ViewState&, bool tracksOpen) noexcept;

} // namespace ln
