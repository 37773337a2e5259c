#pragma once

#include "engine/TransportSegment.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace ln
{

// A recorded pass or a cloud take to hear back over whatever else plays: one channel at the device
// rate, and the tempo map that places its samples on the producer's timeline. Built on the message
// thread, then played by the audio thread alone.
struct Listen
{
    struct TempoEntry
    {
        int32_t startSample = 0;
        double startPpq = 0.0;
        double ppqPerSample = 0.0;
        int32_t numerator = 4;
        int32_t denominator = 4;
    };

    juce::AudioBuffer<float> audio;
    std::vector<TempoEntry> tempoMap;   // in order of startSample
    int32_t position = 0;               // the next sample to play
    bool clicks = true;                 // the metronome may click along

    int32_t length() const noexcept { return audio.getNumSamples(); }

    // The entry in force at a sample: the last that starts at or before it, else the first.
    const TempoEntry& entryAt (int32_t sample) const noexcept;

    // The entry as a segment the click track can list beats from.
    static TransportSegment segmentOf (const TempoEntry& entry, double deviceRate) noexcept;
};

} // namespace ln
