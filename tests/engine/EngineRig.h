/*
 * Drives a real engine without audio hardware: tests push beat pieces and voice samples in, run
 * device callbacks by hand and look at the output, the take tap and the bridge. Time advances only
 * through the run calls, so a test must push what a block should play before running it. The
 * output buffer holds just the latest block.
 */
#pragma once

#include "engine/Engine.h"
#include "tests/support/EngineScenario.h"

#include <gtest/gtest.h>

#include <vector>

namespace ln::test
{

inline constexpr int64_t samplesPerQuarter = 24000;   // 120 bpm at 48 kHz

// Runs from 1/4096 to 101/4096, so it is exact in a float and never zero. The peak comes at index
// 100.
inline float micSampleAt (int index) { return (float) (index % 101 + 1) / 4096.0f; }

// An engine on a 48 kHz device, driven one callback at a time with a steady microphone signal.
class EngineRig : public testing::Test
{
protected:
    static constexpr int maxBlock = 8192;

    EngineRig()
    {
        restartDevice (48000.0);
        for (int i = 0; i < maxBlock; ++i)
            input.setSample (0, i, micSampleAt (i));
    }

    // The device object lives only for this call.
    void restartDevice (double rate)
    {
        FixedRateDevice device (rate);
        engine.audioDeviceAboutToStart (&device);
    }

    // The microphone signal is read from its start in every block, so sample i of a block is
    // micSampleAt (i). Passing 0 inputs stands for a device without a microphone.
    void run (int numSamples, int numInputs = 1)
    {
        output.clear();
        engine.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), numInputs,
                                                 output.getArrayOfWritePointers(), 2, numSamples, {});
    }

    // Goes in steps of 960, so a range that is not a multiple of 960 is overrun by the last piece.
    void pushBeat (int64_t from, int64_t to)
    {
        for (auto start = from; start < to; start += 960)
        {
            const auto piece = beatPiece (start, 960);
            engine.beatBuffer.push (piece, onTimeArrivalMs (piece));
        }
    }

    void runUntilDry()
    {
        const auto before = engine.beatBuffer.underruns.load();
        // The cap ends the loop if the buffer never runs dry.
        for (int i = 0; i < 100000 && engine.beatBuffer.underruns == before; ++i)
            run (480);
    }

    int64_t drainTap()
    {
        int64_t samples = 0;
        TakeTap::Block block;
        while (engine.takeTap.read (block))
            samples += block.numSamples;
        return samples;
    }

    void feedVoice (VoiceBridge::Incoming& stream, int count, float value)
    {
        const std::vector<float> samples ((size_t) count, value);
        stream.fifo.write (samples.data(), count);
    }

    float out (int channel, int index) const { return output.getSample (channel, index); }

    // Declared before the engine, which is constructed from it and must be destroyed first.
    VoiceBridge bridge { "producer" };
    Engine engine { bridge };
    juce::AudioBuffer<float> input { 1, maxBlock };
    juce::AudioBuffer<float> output { 2, maxBlock };
};

} // namespace ln::test
