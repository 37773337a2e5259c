#pragma once

#include "engine/BeatRun.h"
#include "engine/TransportSegment.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace ln
{

// The last seconds of beat audio played, so that the bar before a cut-out can be heard again.
class BarHistory
{
public:
    static constexpr double seconds = 12.0;

    // Device start: sizes the ring for the rate and forgets what it held.
    void prepare (double deviceRate);

    // A run just played from the beat buffer (never a replayed one), taken from the outputs.
    void record (const float* const* outputs, int numOutputs, int offset, int count,
                 int64_t position, const TransportSegment& segment) noexcept;

    // Aims the replay at the start of the bar before the bar holding the stop point.
    void startReplayOfBarBefore() noexcept;

    // Plays up to count replayed samples into every output at offset; returns how many.
    int replay (float* const* outputs, int numOutputs, int offset, int count, RunSink& sink) noexcept;

    // The bars before a cut-out are being played again; the count-in waits for them.
    std::atomic<bool> replaying { false };

private:
    int ringIndexOf (int64_t position) const noexcept;

    juce::AudioBuffer<float> ring;
    int writeIndex = 0;
    int valid = 0;
    int64_t endPosition = 0;
    int64_t replayPosition = 0;
    TransportSegment segment;
};

} // namespace ln
