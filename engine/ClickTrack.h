#pragma once

#include "engine/TransportSegment.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ln
{

// The clicks of one audio block (metronome and count-in) and the synthesiser that sounds them.
// Audio thread only.
class ClickTrack
{
public:
    static constexpr int maxClicks = 32;

    // Empties the click list; called at the start of every block.
    void beginBlock() noexcept { numListed = 0; }

    // No count-in is running, and none ended exactly at the end of the previous block
    // (the beat it counted in has not had a sample yet).
    bool mayStartCountIn() const noexcept { return countInRemaining == 0 && ! countInEndedAtBlockEnd; }
    bool countInRunning() const noexcept { return countInRemaining > 0; }

    // One bar of the new beat's metre, unless it continues where the last beat ended.
    void scheduleCountIn (const TransportSegment& next, double lastPlayedPpq) noexcept;

    // Lists the count-in's clicks for this block; returns the samples it occupies from the block start.
    int playCountIn (int numSamples) noexcept;

    // Lists the beats of the metre falling within a run of b samples from quarter note f, at block offset a.
    void listBeatClicks (double f, int a, int b, const TransportSegment& segment) noexcept;

    // Adds the listed clicks, and the tail of one started in an earlier block, into every output.
    void synthesise (float* const* outputs, int numOutputs, int numSamples, float level, double deviceRate) noexcept;

    int numClicks() const noexcept { return numListed; }
    const ClickEvent& click (int index) const noexcept { return clickEvents[(size_t) index]; }

private:
    void list (int offset, bool accent) noexcept;

    std::array<ClickEvent, maxClicks> clickEvents {};
    int numListed = 0;
    int clickPhase = 1 << 30;   // past any click length: silence until the first click
    bool clickAccent = false;
    int64_t countInRemaining = 0;
    int64_t countInCounter = 0;
    int countInBeatLength = 1;
    bool countInEndedAtBlockEnd = false;
};

} // namespace ln
