#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace ln
{

// Microphone blocks stamped with their place on the producer's timeline, from the audio thread
// (the only writer) to the message thread (the only reader).
class TakeTap
{
public:
    static constexpr int numSlots = 512;
    static constexpr int blockCapacity = 2048;

    // Where a run of captured samples belongs, already corrected by the latency.
    struct Stamp
    {
        int64_t startSample = 0;
        double startPpq = 0.0;
        double bpm = 120.0;
        int32_t numerator = 4;
        int32_t denominator = 4;
    };

    struct Block
    {
        bool valid = false;
        Stamp stamp;
        int32_t numSamples = 0;
        juce::AudioBuffer<float> audio { 1, blockCapacity };
    };

    void setRate (double newRate) noexcept { rate = newRate; }
    double getRate() const noexcept { return rate; }

    // Audio thread: one block per blockCapacity samples of input[offset, offset + count), or of
    // silence when input is null. What does not fit is dropped.
    void write (const Stamp& stamp, const float* input, int offset, int count) noexcept;

    // Message thread: moves the oldest block into destination; false when the tap is empty.
    bool read (Block& destination);
    int numReady() const noexcept { return fifo.getNumReady(); }

private:
    std::atomic<double> rate { 48000.0 };
    std::array<Block, numSlots> blocks;
    juce::AbstractFifo fifo { numSlots };
};

} // namespace ln
