/*
 * Adds synthetic pieces to TakePasses in singing order and checks how it groups them. A pass is
 * one continuous attempt at a take: singing on or jumping forward stays in it, while a step back
 * or a new take begins another. The first test also checks the levels stored per tick; the table
 * of cases below it covers ranges, files and pass numbers. Order matters throughout, since a piece
 * is judged against what was added before it.
 */
#include "engine/TakePasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ln::test
{
namespace
{

// A one-channel piece of a take at 120 bpm and 48 kHz, every sample at one level.
Piece sung (int32_t take, double startPpq, double quarterNotes, float level = 0.5f)
{
    // Tempo and sample rate are left at Piece's defaults. The factor 24000 is the samples in a
    // quarter note at 120 bpm and 48 kHz, and both casts drop any fraction.
    Piece piece;
    piece.take = take;
    piece.startPpq = startPpq;
    piece.startSample = (int64_t) (startPpq * 24000.0);
    piece.audio.setSize (1, (int) (quarterNotes * 24000.0));
    juce::FloatVectorOperations::fill (piece.audio.getWritePointer (0), level, piece.length());
    return piece;
}

const juce::File fileA ("/takes/take-5-bar9.wav"), fileB ("/takes/take-5-bar9 (2).wav");

TEST (TakePasses, ResingingBars9To12TwiceGivesTwoPassesWithTheirOwnLevels)
{
    TakePasses passes;
    // Bars 9 to 12 in 4/4 are quarters 32 to 48. The second round begins at 32 after the first
    // reached 48, and that step back opens pass 2.
    for (const auto& [file, level] : { std::pair { fileA, 0.5f }, std::pair { fileB, 0.25f } })
        for (int quarter = 32; quarter < 48; ++quarter)
            passes.add (sung (5, quarter, 1.0, level), file);

    const auto& all = passes.passes();
    ASSERT_EQ (all.size(), 2u);
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& pass = all[i];
        const auto level = i == 0 ? 0.5f : 0.25f;
        SCOPED_TRACE ("pass " + std::to_string (i + 1));
        EXPECT_EQ (pass.take, 5);
        EXPECT_EQ (pass.passNumber, (int) i + 1);
        EXPECT_DOUBLE_EQ (pass.furthestPpq, 48.0);
        ASSERT_EQ (pass.ranges.size(), 1u);
        EXPECT_DOUBLE_EQ (pass.ranges[0].startPpq, 32.0);
        EXPECT_DOUBLE_EQ (pass.ranges[0].endPpq, 48.0);
        // Sixteen pieces named the same file, which must be listed once.
        EXPECT_EQ (pass.ranges[0].files, juce::Array<juce::File> { i == 0 ? fileA : fileB });

        // One level per tick with the end exclusive: the count, the first tick and the last tick
        // together leave no room for a missing one.
        ASSERT_EQ (pass.levels.size(), 16u * peakTicksPerQuarter);
        EXPECT_EQ (pass.levels.begin()->first, 32 * peakTicksPerQuarter);
        EXPECT_EQ (pass.levels.rbegin()->first, 48 * peakTicksPerQuarter - 1);
        // Exact equality shows that the two passes do not mix their levels, although they cover
        // the same ticks.
        for (const auto& [tick, peak] : pass.levels)
            ASSERT_EQ (peak, level) << tick;
    }
}

// The arguments of one add. There is no level, as these cases do not check levels.
struct Sung
{
    int32_t take;
    double startPpq, quarterNotes;
    juce::File file;
};

// The files are compared in order as well as by name.
struct ExpectedRange
{
    double startPpq, endPpq;
    std::vector<juce::File> files;
};

struct ExpectedPass
{
    int32_t take;
    int passNumber;
    std::vector<ExpectedRange> ranges;
};

struct PassCase
{
    std::string name;
    std::vector<Sung> pieces;
    std::vector<ExpectedPass> passes;
};

// GoogleTest finds this through the namespace of PassCase; without it, a failure would print the
// parameter as raw bytes.
void PrintTo (const PassCase& c, std::ostream* os) { *os << c.name; }

class Passes : public testing::TestWithParam<PassCase> {};

TEST_P (Passes, FollowEachContinuousAttempt)
{
    TakePasses passes;
    for (const auto& piece : GetParam().pieces)
        passes.add (sung (piece.take, piece.startPpq, piece.quarterNotes), piece.file);

    const auto& expected = GetParam().passes;
    const auto& all = passes.passes();
    // Asserted, like the number of ranges below, because the loops index both lists by the
    // expected size.
    ASSERT_EQ (all.size(), expected.size());
    for (size_t p = 0; p < expected.size(); ++p)
    {
        SCOPED_TRACE ("pass " + std::to_string (p));
        EXPECT_EQ (all[p].take, expected[p].take);
        EXPECT_EQ (all[p].passNumber, expected[p].passNumber);
        ASSERT_EQ (all[p].ranges.size(), expected[p].ranges.size());
        for (size_t r = 0; r < expected[p].ranges.size(); ++r)
        {
            const auto& range = all[p].ranges[r];
            // The ends are sums of doubles such as 0.9995 + 1.0, so they are compared with a
            // tolerance.
            EXPECT_NEAR (range.startPpq, expected[p].ranges[r].startPpq, 1.0e-9) << r;
            EXPECT_NEAR (range.endPpq, expected[p].ranges[r].endPpq, 1.0e-9) << r;
            EXPECT_EQ (std::vector<juce::File> (range.files.begin(), range.files.end()), expected[p].ranges[r].files) << r;
        }
    }
}

const juce::File none;

INSTANTIATE_TEST_SUITE_P (
    TakePasses, Passes,
    testing::Values (
        PassCase { "OnePassAcrossTwoFiles",
                   { { 1, 0.0, 1.0, fileA }, { 1, 1.0, 1.0, fileA }, { 1, 2.0, 0.5, fileB } },
                   { { 1, 1, { { 0.0, 2.5, { fileA, fileB } } } } } },
        PassCase { "AGapForwardAddsARange",
                   { { 1, 0.0, 1.0, fileA }, { 1, 3.0, 1.0, fileB } },
                   { { 1, 1, { { 0.0, 1.0, { fileA } }, { 3.0, 4.0, { fileB } } } } } },
        PassCase { "RoundingBackIsNoStepBack",
                   { { 1, 0.0, 1.0, fileA }, { 1, 0.9995, 1.0, fileA } },
                   { { 1, 1, { { 0.0, 1.9995, { fileA } } } } } },
        PassCase { "LoopingBackStartsTheNextPass",
                   { { 1, 0.0, 1.0, fileA }, { 1, 1.0, 1.0, fileA }, { 1, 0.5, 0.5, fileB } },
                   { { 1, 1, { { 0.0, 2.0, { fileA } } } }, { 1, 2, { { 0.5, 1.0, { fileB } } } } } },
        PassCase { "ANewTakeStartsAtPass1",
                   { { 1, 0.0, 1.0, fileA }, { 2, 1.0, 1.0, fileB } },
                   { { 1, 1, { { 0.0, 1.0, { fileA } } } }, { 2, 1, { { 1.0, 2.0, { fileB } } } } } },
        PassCase { "NoFileNamesNothing",
                   { { 1, 0.0, 1.0, none }, { 1, 1.0, 1.0, fileA } },
                   { { 1, 1, { { 0.0, 2.0, { fileA } } } } } }),
    [] (const testing::TestParamInfo<PassCase>& info) { return info.param.name; });

} // namespace
} // namespace ln::test
