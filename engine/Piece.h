#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <functional>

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

    // The transport of the sample `offset` samples in, without audio: what a sub-piece cut there carries.
    Piece transportAt (int64_t offset) const
    {
        Piece moved;
        moved.take = take;
        moved.startSample = startSample + offset;
        moved.startPpq = startPpq + (double) offset * bpm / (sampleRate * 60.0);
        moved.bar = bar;
        moved.bpm = bpm;
        moved.numerator = numerator;
        moved.denominator = denominator;
        moved.sampleRate = sampleRate;
        return moved;
    }

    int length() const noexcept { return audio.getNumSamples(); }
};

// The farthest quarter-note position from zero at which a double still moves on by one sample's step at this
// tempo and rate, to a 4096th of a sample. Beyond it positions stop advancing and every sample looks like a
// new quarter note.
inline double steppablePpqLimit (double bpm, double sampleRate) noexcept
{
    return bpm / (sampleRate * 60.0) * 0x1p40;
}

// Whether every sample is finite: float audio from outside may hold NaNs or infinities, which must never
// reach the headphones.
inline bool allFinite (const juce::AudioBuffer<float>& audio) noexcept
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto* samples = audio.getReadPointer (channel);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }
    return true;
}

// Where decoders hand their pieces.
using PieceSink = std::function<void (Piece&&)>;

} // namespace ln
