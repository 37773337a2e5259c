/*
 * Finds the tempo entry for a sample and turns an entry into a transport segment.
 */
#include "engine/Listen.h"

namespace ln
{

const Listen::TempoEntry& Listen::entryAt (int32_t sample) const noexcept
{
    // The map must hold at least one entry.
    auto* inForce = &tempoMap.front();
    for (const auto& entry : tempoMap)
        if (entry.startSample <= sample)
            inForce = &entry;
    return *inForce;
}

TransportSegment Listen::segmentOf (const TempoEntry& entry, double deviceRate) noexcept
{
    TransportSegment segment;
    segment.startSample = entry.startSample;
    segment.startPpq = entry.startPpq;
    segment.sampleRate = deviceRate;
    // Undoes the per-sample step: 1/24000 ppq at 48000 Hz gives 120 bpm.
    segment.bpm = entry.ppqPerSample * deviceRate * 60.0;
    segment.numerator = entry.numerator;
    segment.denominator = entry.denominator;
    return segment;
}

} // namespace ln
