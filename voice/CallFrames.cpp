/*
 * Converts between float samples and the call's 16-bit frames, one 10 ms mono frame at a time
 * outwards and with any channel count inwards.
 */
#include "voice/CallFrames.h"

#include "voice/StreamResampler.h"

#include <algorithm>

namespace ln::VoiceChat
{
call::AudioFrame emptyCallFrame()
{
    constexpr auto length = FrameCollector::frameLength;
    return { std::vector<int16_t> ((size_t) length), (int) FrameCollector::callRate, 1, length };
}

void fillCallFrame (call::AudioFrame& frame, const float* samples) noexcept
{
    auto* out = frame.data();
    // Expects a mono frame and at least as many floats as it has samples. Clamping comes before
    // the cast because converting an out-of-range float is undefined.
    for (int i = 0; i < frame.samplesPerChannel(); ++i)
        out[i] = (int16_t) std::clamp (samples[i] * 32767.0f, -32768.0f, 32767.0f);
}

void mixDownToMono (const call::AudioFrame& frame, std::vector<float>& mono)
{
    const auto channels = std::max (frame.numChannels(), 1);
    // One factor both averages and normalises: stereo samples 16384 and 0 sum to 16384, and
    // divided by 65536 give 0.25.
    const auto scale = 1.0f / ((float) channels * 32768.0f);
    mono.resize ((size_t) std::max (frame.samplesPerChannel(), 0));
    const auto* in = frame.data();
    for (auto& sample : mono)
    {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += *in++;
        sample = (float) sum * scale;
    }
}
} // namespace ln::VoiceChat
