#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace ln::VoiceChat
{
// A stream converted from one rate to another piece by piece with juce's Lagrange interpolation. The
// input that no whole output sample can be made from yet waits for the next piece, so pieces join
// without a seam.
class StreamResampler
{
public:
    // The samples converted from what came so far; valid until the next call.
    const std::vector<float>& convert (const float* input, int count, double inputRate, double outputRate);

private:
    juce::LagrangeInterpolator interpolator;
    std::vector<float> pending;
    std::vector<float> converted;
};

// Samples at any rate in, 10 ms frames at the call's 48 kHz out.
class FrameCollector
{
public:
    static constexpr double callRate = 48000.0;
    static constexpr int frameLength = 480;

    template <typename OnFrame>
    void add (const float* input, int count, double inputRate, OnFrame&& onFrame)
    {
        const auto& converted = resampler.convert (input, count, inputRate, callRate);
        waiting.insert (waiting.end(), converted.begin(), converted.end());
        size_t start = 0;
        for (; waiting.size() - start >= (size_t) frameLength; start += frameLength)
            onFrame (waiting.data() + start);
        waiting.erase (waiting.begin(), waiting.begin() + (std::ptrdiff_t) start);
    }

private:
    StreamResampler resampler;
    std::vector<float> waiting;
};
} // namespace ln::VoiceChat
