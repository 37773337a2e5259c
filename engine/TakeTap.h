#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace ln
{

// Microphone blocks stamped with their place on the producer's timeline, from the audio thread
// (the only writer) to the message thread (the only reader).
//
// A run that follows on from the last one (same tempo and metre, the next sample, the position
// it should have) goes on in the last slot while that has room, so the tap holds
// numSlots x blockCapacity samples whatever the device's buffer size. The reader may take the
// samples of the slot still being filled: the writer publishes how many it has copied, and only
// ever adds behind that count.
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

    TakeTap();

    void setRate (double newRate) noexcept { rate = newRate; }
    double getRate() const noexcept { return rate; }

    // Audio thread: input[offset, offset + count), or silence when input is null, in slots of at
    // most blockCapacity samples. What does not fit is dropped, and counted.
    void write (const Stamp& stamp, const float* input, int offset, int count) noexcept;

    // Message thread: moves the oldest samples not yet read into destination, as one block of
    // contiguous positions; false when the tap holds none.
    bool read (Block& destination);
    // Message thread: how many blocks read() would hand out now.
    int numReady() const noexcept;

    // Any thread: the runs, and their samples, that found the tap full. Never reset.
    int64_t droppedRuns() const noexcept { return runsDropped.load(); }
    int64_t droppedSamples() const noexcept { return samplesDropped.load(); }

private:
    struct Slot
    {
        Stamp stamp;                          // set before the first sample is published
        double ppqPerSample = 0.0;
        std::atomic<int32_t> filled { 0 };    // samples published; 0 once the reader let go
        juce::AudioBuffer<float> audio { 1, blockCapacity };
        float* samples = nullptr;             // audio's data, never touched through the buffer again
    };

    // Audio thread only.
    bool followsOn (const Stamp& stamp, double ppqPerSample) const noexcept;
    bool startSlot (const Stamp& stamp, double ppqPerSample) noexcept;
    void closeSlot() noexcept;
    Slot& writing() noexcept { return slots[closedCount.load (std::memory_order_relaxed) % numSlots]; }

    // Message thread only.
    const Slot& reading() const noexcept { return slots[consumedCount.load (std::memory_order_relaxed) % numSlots]; }
    void letGoOfSlot() noexcept;

    std::atomic<double> rate { 48000.0 };
    std::array<Slot, numSlots> slots;

    // Slots ever closed by the writer and ever finished by the reader; their difference is the
    // number of closed slots waiting. The slot after the closed ones is the one being filled.
    std::atomic<uint32_t> closedCount { 0 };
    std::atomic<uint32_t> consumedCount { 0 };
    int32_t writerFilled = 0;    // the writer's copy of the open slot's count
    int32_t readerOffset = 0;    // samples of the oldest slot already read

    std::atomic<int64_t> runsDropped { 0 };
    std::atomic<int64_t> samplesDropped { 0 };

    static_assert (std::atomic<int64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);
};

} // namespace ln
