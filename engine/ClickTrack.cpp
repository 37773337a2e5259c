/*
 * Collects clicks as sample offsets within a block and then renders them with one decaying sine
 * voice. After beginBlock, playCountIn and listBeatClicks fill the list, and synthesise must come
 * last. The count-in counters and the voice's phase live on between blocks, so a bar of count-in
 * or a ringing click can cross block boundaries. A new click cuts off the one still sounding.
 */
#include "engine/ClickTrack.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ln
{

namespace
{
    constexpr double sameStartPpq = 0.01;
    constexpr double beatTolerance = 0.000000001;
    constexpr float clickSeconds = 0.03f;

    struct ClickVoice
    {
        float frequency;
        float amplitude;
    };
    constexpr ClickVoice accentedClick { 1760.0f, 0.8f };
    constexpr ClickVoice plainClick { 1175.0f, 0.5f };
}

void ClickTrack::scheduleCountIn (const TransportSegment& next, double lastPlayedPpq) noexcept
{
    if (lastPlayedPpq >= 0.0 && std::abs (next.startPpq - lastPlayedPpq) < sameStartPpq)
        return;
    // Tempi just above zero give beats of more samples than an int holds.
    const auto beatSamples = 4.0 / next.denominator * 60.0 / next.bpm * next.sampleRate;
    // At 120 bpm, 6/8 and 48 kHz a beat is 12000 samples and the count-in 72000. The lower bound
    // of 1 keeps the modulo in playCountIn from dividing by zero.
    countInBeatLength = (int) std::lround (std::clamp (beatSamples, 1.0, (double) std::numeric_limits<int>::max()));
    countInCounter = 0;
    countInRemaining = std::max (1, next.numerator) * (int64_t) countInBeatLength;
}

int ClickTrack::playCountIn (int numSamples) noexcept
{
    countInEndedAtBlockEnd = false;
    if (countInRemaining == 0)
        return 0;

    auto consumed = 0;
    for (; consumed < numSamples && countInRemaining > 0; ++consumed)
    {
        if (countInCounter % countInBeatLength == 0)
            list (consumed, countInCounter == 0);
        ++countInCounter;
        --countInRemaining;
    }
    // When the bar ends on the block's last sample, the beat gets no room in this block. The flag
    // stops the next block from scheduling a second count-in, and that block's call clears it
    // again.
    countInEndedAtBlockEnd = countInRemaining == 0 && consumed == numSamples;
    return consumed;
}

void ClickTrack::listBeatClicks (double f, int a, int b, const TransportSegment& segment) noexcept
{
    const auto q = segment.ppqPerSample();
    const auto g = f + b * q;
    const auto beatLength = 4.0 / segment.denominator;
    const auto beatsPerBar = (long long) std::max (segment.numerator, 1);

    // The run is half open: a beat at its very end is left to the next run. With q = 1/24000, f =
    // 0.99 and b = 480 in 4/4, beat 1 lands at offset 240.
    for (auto beat = (long long) std::ceil (f / beatLength - beatTolerance);
         beat * beatLength < g - beatTolerance && numListed < maxClicks; ++beat)
    {
        // Rounding can give b for a beat just before the end, so the clamp holds it on the run's
        // last sample.
        const auto offset = std::clamp ((int) std::lround ((beat * beatLength - f) / q), 0, b - 1);
        list (offset + a, beat % beatsPerBar == 0);
    }
}

// Kept in order of offset: the beat and a listen may both list clicks in one block.
void ClickTrack::list (int offset, bool accent) noexcept
{
    if (numListed >= maxClicks)
        return;
    // Later offsets move up a slot and equal ones stay in front, so of two clicks on the same
    // sample the one listed last sounds.
    auto at = numListed++;
    for (; at > 0 && clickEvents[(size_t) at - 1].offset > offset; --at)
        clickEvents[(size_t) at] = clickEvents[(size_t) at - 1];
    clickEvents[(size_t) at] = { offset, accent };
}

void ClickTrack::synthesise (float* const* outputs, int numOutputs, int numSamples, float level, double deviceRate) noexcept
{
    const auto length = (int) ((float) deviceRate * clickSeconds);
    const auto radiansPerSample = juce::MathConstants<float>::twoPi / (float) deviceRate;
    auto next = 0;

    for (int j = 0; j < numSamples; ++j)
    {
        for (; next < numListed && clickEvents[(size_t) next].offset <= j; ++next)
        {
            clickPhase = 0;
            clickAccent = clickEvents[(size_t) next].accent;
        }
        if (clickPhase >= length)
        {
            // With the voice silent and no click still to come, the rest of the block needs no
            // work.
            if (next >= numListed)
                return;
            continue;
        }

        const auto& voice = clickAccent ? accentedClick : plainClick;
        const auto t = (float) clickPhase;
        const auto fade = 1.0f - t / (float) length;
        // The sine starts at zero and the squared fade runs out to zero, so neither end of the
        // click makes a step.
        const auto sample = voice.amplitude * level * fade * fade * std::sin (radiansPerSample * voice.frequency * t);
        for (int channel = 0; channel < numOutputs; ++channel)
            outputs[channel][j] += sample;
        ++clickPhase;
    }
}

} // namespace ln
