#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace ln
{

// A run of audio with the transport of its first sample: the unit of the beat stream and of take pieces.
// A piece whose audio hasBeenCleared() is silent and is played as zeros.
struct Piece
{
    int32_t take = 0;              // 0 for the producer's beat, else the take's number
    int64_t startSample = 0;       // at sampleRate
    double startPpq = 0.0;
    int32_t bar = 0;               // 0-based, as the sender computed it
    double bpm = 120.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    double sampleRate = 48000.0;
    juce::AudioBuffer<float> audio;
};

} // namespace ln
