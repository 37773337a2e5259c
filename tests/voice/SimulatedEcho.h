/*
 * Makes test signals for an echo canceller and measures what it removes. speechLike gives the far
 * end, echoOf turns it into what the microphone picks up, process runs both through the processing
 * in step, and lossDb compares the energy before and after. The random generators are seeded, so a
 * repeated call with the same arguments gives the same signal.
 */
#pragma once

// An echo as a microphone picks it up from headphones: the far end 60 ms late through a 25 ms tail,
// 10 dB down, with a far end that an echo canceller takes for speech: voiced syllables and pauses.

#include "voice/CallFrames.h"
#include "voice/CallLibrary.h"

#include <cmath>
#include <random>
#include <vector>

namespace ln::test::echo
{
constexpr double rate = 48000.0;
// 10 ms at 48 kHz. It has to equal the length of emptyCallFrame, which process fills and reads.
constexpr int frameLength = 480;

inline std::vector<float> speechLike (double seconds, unsigned seed, float level)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    std::vector<float> out ((size_t) (seconds * rate), 0.0f);
    size_t at = 0;
    while (at < out.size())
    {
        // Syllables last 0.12 to 0.27 s, 5760 to 12960 samples. About one pause in five is long,
        // 16800 samples, and the others are 2880.
        const auto syllable = (size_t) ((0.12 + 0.15 * uniform (random)) * rate);
        const auto pause = (size_t) ((uniform (random) < 0.2f ? 0.35 : 0.06) * rate);
        const auto pitch = 110.0 + 120.0 * uniform (random);
        double phase = 0.0;
        for (size_t i = 0; i < syllable && at < out.size(); ++i, ++at)
        {
            phase += 2.0 * M_PI * pitch / rate;
            double voiced = 0.0;
            // Harmonics up to 3500 Hz, 31 of them at a pitch of 110 Hz. The k * k term shifts
            // their phases apart so that their peaks do not pile up.
            for (int k = 1; k * pitch < 3500.0; ++k)
                voiced += std::sin (k * phase + k * k) / k;
            // Half a sine, so a syllable rises from zero and falls back without a click.
            const auto envelope = std::sin (M_PI * (double) i / (double) syllable);
            out[at] = level * (float) (envelope * (0.25 * voiced + 0.15 * (uniform (random) - 0.5)));
        }
        // The pause is already zero in `out`. This may step past the end, which ends the loop.
        at += pause;
    }
    return out;
}

inline std::vector<float> echoOf (const std::vector<float>& far, double delaySeconds = 0.060)
{
    const auto delay = (size_t) (delaySeconds * rate), tail = (size_t) (0.025 * rate);
    // A fixed seed, so each call with the same delay uses the same echo path.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    std::vector<std::pair<size_t, float>> taps { { delay, 1.0f } };
    for (int i = 0; i < 40; ++i)
    {
        const auto offset = (size_t) (uniform (random) * (float) tail);
        // Reflections fade from 0.5 at the start of the tail to about 0.009 at its end, with
        // either sign.
        const auto size = std::exp (-4.0f * (float) offset / (float) tail) * 0.5f;
        taps.push_back ({ delay + offset, uniform (random) < 0.5f ? size : -size });
    }
    float energy = 0.0f;
    for (const auto& tap : taps)
        energy += tap.second * tap.second;
    // Brings the sum of the squared gains to 0.1. The direct tap of 1 keeps the divisor above
    // zero.
    const auto scale = std::sqrt (0.1f / energy);   // -10 dB

    std::vector<float> out (far.size(), 0.0f);
    // Starting at the lag keeps the index from going below zero; with the default delay the first
    // 2880 samples stay silent. Echo past the end of the far signal is cut off.
    for (const auto& [lag, gain] : taps)
        for (size_t i = lag; i < far.size(); ++i)
            out[i] += scale * gain * far[i - lag];
    return out;
}

// The far end as the echo reference and the microphone through the processing, 10 ms at a time.
inline std::vector<float> process (call::AudioProcessingModule& processing, const std::vector<float>& far,
                                   const std::vector<float>& microphone)
{
    std::vector<float> out (microphone.size(), 0.0f);
    auto frame = VoiceChat::emptyCallFrame();
    // `far` must be at least as long as `microphone`, since only the latter bounds the loop. A
    // remainder shorter than a frame stays zero in the output.
    for (size_t at = 0; at + frameLength <= microphone.size(); at += frameLength)
    {
        VoiceChat::fillCallFrame (frame, far.data() + at);
        // The reference goes in first, as the canceller can only take out an echo of what it has
        // been given. The one frame is then filled anew with the microphone.
        processing.processReverseStream (frame);
        VoiceChat::fillCallFrame (frame, microphone.data() + at);
        processing.processStream (frame);
        for (int i = 0; i < frameLength; ++i)
            out[at + (size_t) i] = (float) frame.data()[i] / 32768.0f;
    }
    return out;
}

inline double energy (const std::vector<float>& s, double fromSeconds, double toSeconds)
{
    double sum = 0.0;
    // A sum, not a mean, so only spans of equal length compare. The part of a span beyond the
    // signal adds nothing.
    for (auto i = (size_t) (fromSeconds * rate); i < (size_t) (toSeconds * rate) && i < s.size(); ++i)
        sum += (double) s[i] * s[i];
    return sum;
}

// How much quieter `after` is than `before` over the span, in dB.
inline double lossDb (const std::vector<float>& before, const std::vector<float>& after, double fromSeconds,
                      double toSeconds)
{
    // A hundredth of the energy gives 20 dB. Both signals must cover the span, and a wholly silent
    // `after` gives infinity.
    return 10.0 * std::log10 (energy (before, fromSeconds, toSeconds) / energy (after, fromSeconds, toSeconds));
}
} // namespace ln::test::echo
