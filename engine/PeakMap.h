#pragma once

#include <algorithm>
#include <cmath>
#include <map>

namespace ln
{
// A waveform drawn against the producer's timeline: the peak level of each tick, 24 ticks a quarter note.
using PeakMap = std::map<int, float>;

constexpr int peakTicksPerQuarter = 24;

inline void raisePeak (PeakMap& map, int tick, float level)
{
    auto& entry = map[tick];
    entry = std::max (entry, level);
}

// Adds audio that starts at quarter note startPpq and advances ppqPerSample each sample.
inline void addToPeakMap (PeakMap& map, const float* const* channels, int numChannels, int numSamples,
                          double startPpq, double ppqPerSample)
{
    auto tickAt = [&] (int sample) { return (int) std::floor ((startPpq + sample * ppqPerSample) * peakTicksPerQuarter); };
    auto tick = tickAt (0);
    float running = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto here = tickAt (i);
        if (here != tick)
        {
            raisePeak (map, tick, running);
            running = 0.0f;
            tick = here;
        }
        for (int c = 0; c < numChannels; ++c)
            running = std::max (running, std::abs (channels[c][i]));
    }
    raisePeak (map, tick, running);
}

// The largest level in the map, 0 for an empty one: the reference a waveform is scaled against.
inline float loudestPeak (const PeakMap& map)
{
    float loudest = 0.0f;
    for (const auto& entry : map)
        loudest = std::max (loudest, entry.second);
    return loudest;
}
} // namespace ln
