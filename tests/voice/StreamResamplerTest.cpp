/*
 * Feeds the voice code audio in pieces and checks that the joins leave no trace. A 440 Hz sine cut
 * at random lengths must come out sample for sample as one juce::LagrangeInterpolator gives it, at
 * five pairs of rates. A linear ramp shows by its constant slope that the 480-sample frames join
 * up, and a rate of zero on either side must give an empty result.
 */
#include "voice/StreamResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ln::test
{
namespace
{
struct Rates
{
    double in, out;
};

// GoogleTest finds this by the argument's type, so a failing case names its rates rather than the
// raw bytes of the struct.
void PrintTo (const Rates& r, std::ostream* os) { *os << r.in << " to " << r.out; }

std::vector<float> sine (int count, double rate)
{
    std::vector<float> s ((size_t) count);
    for (int i = 0; i < count; ++i)
        s[(size_t) i] = (float) std::sin (2.0 * M_PI * 440.0 * i / rate);
    return s;
}

class Resampling : public testing::TestWithParam<Rates> {};

// Pieces of every length give what one interpolator gives over the whole stream: nothing lost, nothing
// repeated, no seam.
TEST_P (Resampling, PiecesJoinAsOneStream)
{
    const auto [inRate, outRate] = GetParam();
    const auto input = sine (48000, inRate);

    juce::LagrangeInterpolator whole;
    // Two input samples short of the end, so the reference never needs input past it: 44100 to
    // 48000 gives floor (47998 * 48000 / 44100) = 52242 samples.
    std::vector<float> expected ((size_t) std::floor ((input.size() - 2) * outRate / inRate));
    whole.process (inRate / outRate, input.data(), expected.data(), (int) expected.size());

    VoiceChat::StreamResampler resampler;
    std::vector<float> pieced;
    std::mt19937 random (3);
    for (size_t at = 0; at < input.size();)
    {
        // A length of 0 can be drawn, so empty pieces in mid-stream are covered too.
        const auto length = std::min<size_t> (std::uniform_int_distribution<size_t> (0, 700) (random), input.size() - at);
        const auto& out = resampler.convert (input.data() + at, (int) length, inRate, outRate);
        pieced.insert (pieced.end(), out.begin(), out.end());
        at += length;
    }

    // At most a few input samples wait for the next piece.
    EXPECT_NEAR ((double) pieced.size(), input.size() * outRate / inRate, 5.0 * outRate / inRate + 2.0);
    const auto common = std::min (pieced.size(), expected.size());
    ASSERT_GT (common, expected.size() - 4);
    for (size_t i = 0; i < common; ++i)
        ASSERT_EQ (pieced[i], expected[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Rates, Resampling,
                          testing::Values (Rates { 44100.0, 48000.0 }, Rates { 48000.0, 48000.0 },
                                           Rates { 48000.0, 44100.0 }, Rates { 96000.0, 48000.0 },
                                           Rates { 8000.0, 48000.0 }));

TEST (FrameCollector, HandsOutWholeTenMillisecondFramesOfTheStreamInOrder)
{
    VoiceChat::FrameCollector collector;
    std::vector<float> ramp (4410);
    // Each value is its own time in seconds, so after conversion neighbours must differ by
    // 1/48000.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 44100.0f;
    std::vector<float> frames;
    int count = 0;
    for (size_t at = 0; at < ramp.size(); at += 441)
        collector.add (ramp.data() + at, 441, 44100.0, [&] (const float* frame) {
            frames.insert (frames.end(), frame, frame + 480);
            ++count;
        });
    EXPECT_EQ (count, 9) << "100 ms at 44.1 kHz, less the samples held back, makes nine whole frames";
    // The first ten samples are left out of the slope check.
    for (size_t i = 10; i + 1 < frames.size(); ++i)
        ASSERT_NEAR (frames[i + 1] - frames[i], 1.0f / 48000.0f, 1e-6f) << "a seam at " << i;
}

TEST (StreamResampler, ARateOfZeroGivesNothing)
{
    VoiceChat::StreamResampler resampler;
    const std::vector<float> input (1000, 0.5f);
    EXPECT_TRUE (resampler.convert (input.data(), 1000, 0.0, 48000.0).empty());
    EXPECT_TRUE (resampler.convert (input.data(), 1000, 48000.0, 0.0).empty());
}
} // namespace
} // namespace ln::test
