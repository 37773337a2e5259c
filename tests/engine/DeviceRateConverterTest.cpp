/*
 * Pins down how source pieces are resampled to a device's rate, by feeding pieces to a converter
 * and comparing position, length and samples with values worked out here. Pieces are built at a
 * chosen absolute source position, and the expected output bounds come from integer ceiling
 * division, so rounding never drifts with position. The converter keeps history between calls: one
 * instance has to receive its pieces in order for them to join, and a fresh one serves as the
 * reference.
 */
#include "engine/DeviceRateConverter.h"
#include "tests/support/EngineScenario.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ln::test
{
namespace
{

// Rounds up for both signs, provided the denominator is positive. Integer division drops the
// fraction towards zero, which for a negative value already is the ceiling: 48000 × -7 / 44100 is
// -7.62 and gives -7, while 48000 × 1 / 44100 is 1.09 and needs the added denominator - 1 to give
// 2.
int64_t ceilDiv (int64_t numerator, int64_t denominator)
{
    return numerator >= 0 ? (numerator + denominator - 1) / denominator : -((-numerator) / denominator);
}

// The musical position is derived from the sample position at a fixed 120 bpm: sample 44100 at
// 44.1 kHz is one second in, so ppq 2.
Piece monoPiece (int64_t startSample, const std::vector<float>& samples, double rate)
{
    Piece piece;
    piece.startSample = startSample;
    piece.startPpq = (double) startSample * 120.0 / (rate * 60.0);
    piece.sampleRate = rate;
    piece.audio.setSize (1, (int) samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        piece.audio.setSample (0, (int) i, samples[i]);
    return piece;
}

// The phase comes from the absolute source index, not from the start of the vector, so pieces cut
// at different places belong to one unbroken tone.
std::vector<float> sine (int64_t from, int length, double frequency, double rate)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) (from + i) / rate);
    return samples;
}

struct LengthCase
{
    int64_t start;
    int length;
};

class ConvertedLength : public testing::TestWithParam<LengthCase> {};

// A piece owns the output samples from the ceiling of its scaled start up to, but not including,
// the ceiling of its scaled end. Source 1 with length 1 spans 1.09 to 2.18, so it gives just
// output sample 2. Neighbouring pieces share that boundary value and can neither overlap nor leave
// a gap.
TEST_P (ConvertedLength, FollowsTheCeilingOfTheScaledEnds)
{
    DeviceRateConverter converter;
    const auto [start, length] = GetParam();
    const auto out = converter.convert (beatPiece (start, length, 120.0, 4, 4, 44100.0), 48000.0);
    // The 64-bit start keeps the product from overflowing: 48000 × 45100 is already beyond a
    // 32-bit int.
    const auto first = ceilDiv (48000 * start, 44100);
    const auto end = ceilDiv (48000 * (start + length), 44100);
    // Of the cases below only the one of length 0 gets here: going up in rate, one source sample
    // or more always spans an output sample.
    if (first == end)
    {
        EXPECT_FALSE (out.has_value());
        return;
    }
    ASSERT_TRUE (out.has_value());
    EXPECT_EQ (out->startSample, first);
    EXPECT_EQ (out->length(), end - first);
    EXPECT_EQ (out->sampleRate, 48000.0);
    // The expected ppq belongs to the first output sample, not to the piece's own start: for
    // source start 1 the first output is 2, which lies at source time 1.8375.
    EXPECT_DOUBLE_EQ (out->startPpq, ((double) first * 44100.0 / 48000.0) * 120.0 / (44100.0 * 60.0));
}

// Lengths 441 and 882 scale to exactly 480 and 960 samples, 1000 scales to 1088.4 and rounds up to
// 1089, and the negative starts exercise rounding below zero.
INSTANTIATE_TEST_SUITE_P (At44100, ConvertedLength,
                          testing::Values (LengthCase { 44100, 1 }, LengthCase { 44100, 441 }, LengthCase { 44100, 882 },
                                           LengthCase { 44100, 1000 }, LengthCase { 1, 1 }, LengthCase { 0, 0 },
                                           LengthCase { -44101, 882 }, LengthCase { -7, 3 }),
                          [] (const testing::TestParamInfo<LengthCase>& info)
                          {
                              // A minus sign is not allowed in a test name, so negative starts are
                              // spelled out.
                              return (info.param.start < 0 ? "Minus" + std::to_string (-info.param.start)
                                                           : "From" + std::to_string (info.param.start))
                                     + "Length" + std::to_string (info.param.length);
                          });

struct RatePair
{
    double source;
    double device;
    double tolerance;   // Catmull-Rom's own error on the tone grows with its frequency relative to the source rate
};

class ConsecutivePieces : public testing::TestWithParam<RatePair> {};

// Piece lengths that wander, so the fractional phase between the rates takes many values at the joins.
std::vector<int> wanderingLengths()
{
    // Lengths run from 1 to 1500 and start 1, 420, 839. As 7919 and 1500 share no factor, no
    // length comes twice in the 300.
    std::vector<int> lengths;
    for (int i = 0; i < 300; ++i)
        lengths.push_back (1 + (i * 7919) % 1500);
    return lengths;
}

TEST_P (ConsecutivePieces, EachStartsWhereThePreviousEndedAndTheToneStaysWhole)
{
    const auto [source, device, tolerance] = GetParam();
    constexpr double frequency = 441.0;
    const auto a = (int64_t) source;
    const auto b = (int64_t) device;

    DeviceRateConverter converter;
    std::vector<float> joined;
    int64_t sourceStart = 0;
    // Empty until a piece has given output, as there is no earlier end to compare with.
    std::optional<int64_t> expectedStart;
    for (const auto length : wanderingLengths())
    {
        const auto out = converter.convert (monoPiece (sourceStart, sine (sourceStart, length, frequency, source), source), device);
        // Computed from the running source total, not by adding up output lengths, so an error of
        // one sample at a join can't be carried along unseen.
        const auto end = ceilDiv (b * (sourceStart + length), a);
        // Going down in rate, a very short piece can fall between two output samples and give
        // nothing. The expected start then stays as it is, since such a piece begins and ends at
        // the same output position.
        if (out)
        {
            if (expectedStart)
            {
                ASSERT_EQ (out->startSample, *expectedStart);
            }
            ASSERT_EQ (out->startSample + out->length(), end);
            joined.insert (joined.end(), out->audio.getReadPointer (0), out->audio.getReadPointer (0) + out->length());
            expectedStart = end;
        }
        sourceStart += length;
    }

    // The joins add nothing: the pieces give what the whole tone in one piece gives.
    DeviceRateConverter wholeConverter;
    // The reference needs its own converter, as the first one holds the history of the pieces it
    // was given.
    const auto whole = wholeConverter.convert (monoPiece (0, sine (0, (int) sourceStart, frequency, source), source), device);
    ASSERT_EQ ((size_t) whole->length(), joined.size());
    for (size_t k = 0; k < joined.size(); ++k)
        ASSERT_NEAR (joined[k], whole->audio.getSample (0, (int) k), 1.0e-6f) << k;

    // Output k plays the source two samples late: sin at source time k × a / b − 2, once past the first
    // source samples, before which the history holds only the first sample.
    auto worst = 0.0;
    // For 8 kHz to 48 kHz this starts at k = 28, which is source position 2.67, so the
    // interpolated point and its neighbours lie within the real tone.
    for (auto k = (size_t) (4 * b / a + 4); k < joined.size(); ++k)
    {
        const auto sourcePosition = (double) k * (double) a / (double) b - 2.0;
        const auto ideal = std::sin (juce::MathConstants<double>::twoPi * frequency * sourcePosition / source);
        worst = std::max (worst, std::abs (joined[k] - ideal));
    }
    EXPECT_LT (worst, tolerance);
}

// The last pair gets the wider tolerance because 441 Hz has only about 18 source samples a cycle
// at 8 kHz, against 100 at 44.1 kHz.
INSTANTIATE_TEST_SUITE_P (Rates, ConsecutivePieces,
                          testing::Values (RatePair { 44100.0, 48000.0, 1.0e-4 }, RatePair { 48000.0, 44100.0, 1.0e-4 },
                                           RatePair { 96000.0, 44100.0, 1.0e-4 }, RatePair { 8000.0, 48000.0, 5.0e-3 }),
                          [] (const testing::TestParamInfo<RatePair>& info)
                          {
                              return std::to_string ((int) info.param.source) + "To" + std::to_string ((int) info.param.device);
                          });

TEST (DeviceRateConverter, PieceAtTheDeviceRatePassesUnchanged)
{
    DeviceRateConverter converter;
    // A second build of the same piece serves as the reference for what comes out.
    const auto piece = beatPiece (960, 960);
    const auto out = converter.convert (beatPiece (960, 960), 48000.0);
    ASSERT_TRUE (out.has_value());
    EXPECT_EQ (out->startSample, 960);
    for (int i = 0; i < 960; ++i)
        ASSERT_EQ (out->audio.getSample (1, i), piece.audio.getSample (1, i));
}

// Without history the source before the piece counts as its first sample, so output 0 is exactly it.
TEST (DeviceRateConverter, PieceThatDoesNotFollowOnStartsAFreshHistory)
{
    DeviceRateConverter converter;
    // This piece ends at source sample 882, so the next one, starting at 44100, leaves a gap. Had
    // its history been kept, output 0 would be 0.9.
    converter.convert (monoPiece (0, std::vector<float> (882, 0.9f), 44100.0), 48000.0);
    const auto jumped = converter.convert (monoPiece (44100, std::vector<float> (882, -0.3f), 44100.0), 48000.0);
    ASSERT_TRUE (jumped.has_value());
    EXPECT_EQ (jumped->audio.getSample (0, 0), -0.3f);

    // 44982 is 44100 + 882, exactly where the previous piece ended. It scales to the whole output
    // position 48960, so output 0 falls right on a source sample and needs no blend of -0.3 and
    // 0.5.
    const auto followsOn = converter.convert (monoPiece (44982, std::vector<float> (882, 0.5f), 44100.0), 48000.0);
    ASSERT_TRUE (followsOn.has_value());
    EXPECT_FLOAT_EQ (followsOn->audio.getSample (0, 0), -0.3f);   // still the previous piece, two samples back
}

} // namespace
} // namespace ln::test
