#pragma once

#include <cstdint>

namespace ln
{

// A run of beat samples that play back to back, stamped with the producer's timeline.
struct TransportSegment
{
    int64_t startSample = 0;
    double startPpq = 0.0;
    double bpm = 120.0;
    double sampleRate = 48000.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    int32_t length = 0;
    bool endMark = false;   // pushed when the producer stops; all other fields stay at their defaults

    double ppqPerSample() const noexcept { return bpm / (sampleRate * 60.0); }
    double barLengthPpq() const noexcept { return numerator * 4.0 / denominator; }
    double ppqAt (int64_t position) const noexcept { return (double) (position - startSample) * ppqPerSample() + startPpq; }
};

// One click to start inside the current block.
struct ClickEvent
{
    int32_t offset = 0;
    bool accent = false;
};

} // namespace ln
