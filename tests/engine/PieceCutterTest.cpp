/*
 * Checks how microphone samples are cut into pieces at quarter notes, and which part of a piece
 * goes into a take's file. A run of samples is stamped with its position, written to a TakeTap and
 * read back as blocks, which the cutter turns into pieces for its onPiece callback. The samples
 * are numbered, so joining the pieces shows whether one was lost, repeated or moved. A piece that
 * hasn't reached its quarter note comes out on finish(), a jump or an invalid block, so tests that
 * check the last part call finish() first.
 */
#include "engine/PieceCutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ln::test
{
namespace
{

// 48000 samples a second × 60 / 120 quarter notes a minute.
constexpr double samplesPerQuarterAt120 = 24000.0;   // 48 kHz

// The microphone through the real tap into one cutter, as the controller's tick drains it. Every
// captured sample holds its own index, so the pieces can be checked to hold each sample once, in order.
struct Capture
{
    TakeTap tap;
    PieceCutter cutter;
    std::vector<Piece> pieces;
    // Runs on from one sing to the next, even over a jump. A float holds whole numbers exactly up
    // to 2^24, far above the longest run here.
    float nextValue = 0.0f;

    // With maxSamples at 0 a piece has no length limit and ends only at a quarter note or a break
    // in the take.
    explicit Capture (double rate = 48000.0, int32_t maxSamples = 0) : cutter (rate, 1.0, maxSamples)
    {
        tap.setRate (rate);
        // The callback holds this object's address, so a Capture must stay where it was made: a
        // copy's cutter would still fill the first one's pieces.
        cutter.onPiece = [this] (Piece&& piece) { pieces.push_back (std::move (piece)); };
    }

    void sing (const TakeTap::Stamp& stamp, int count)
    {
        std::vector<float> samples ((size_t) count);
        for (auto& sample : samples)
            sample = nextValue++;
        tap.write (stamp, samples.data(), 0, count);
        // Reads until the tap has nothing more, so the cutter has seen the whole run before the
        // next one is written.
        for (TakeTap::Block block; tap.read (block);)
            cutter.feed (block);
    }

    // Joins only what has been handed on so far; the piece still open in the cutter is missing
    // until finish().
    std::vector<float> everythingCut() const
    {
        std::vector<float> all;
        for (const auto& piece : pieces)
            all.insert (all.end(), piece.audio.getReadPointer (0), piece.audio.getReadPointer (0) + piece.length());
        return all;
    }
};

// Derives the sample position from the quarter note, so the two agree: 10.25 gives sample 246000,
// and −1.5 gives −36000.
TakeTap::Stamp at120 (double startPpq, int32_t numerator = 4, int32_t denominator = 4)
{
    return { (int64_t) std::llround (startPpq * samplesPerQuarterAt120), startPpq, 120.0, numerator, denominator };
}

std::vector<float> countingFrom0 (int count)
{
    std::vector<float> values ((size_t) count);
    for (int i = 0; i < count; ++i)
        values[(size_t) i] = (float) i;
    return values;
}

// The start sample isn't listed because it follows from the lengths of the pieces before.
struct ExpectedPiece
{
    int length;
    double startPpq;
    int32_t bar;
};

struct CutCase
{
    std::string name;
    TakeTap::Stamp start;
    int count;
    int32_t maxSamples;
    std::vector<ExpectedPiece> pieces;
};

// GoogleTest finds this by its argument's namespace and prints the case's name in place of its raw
// bytes.
void PrintTo (const CutCase& c, std::ostream* os) { *os << c.name; }

class CutAtQuarterNotes : public testing::TestWithParam<CutCase> {};

TEST_P (CutAtQuarterNotes, GivesPiecesFromOneQuarterNoteToTheNext)
{
    const auto& c = GetParam();
    Capture capture (48000.0, c.maxSamples);
    capture.sing (c.start, c.count);
    capture.cutter.finish();

    ASSERT_EQ (capture.pieces.size(), c.pieces.size());
    // Moves on by each piece's length, so a gap or overlap between two pieces fails at the later
    // one.
    auto startSample = c.start.startSample;
    for (size_t i = 0; i < c.pieces.size(); ++i)
    {
        const auto& piece = capture.pieces[i];
        SCOPED_TRACE ("piece " + std::to_string (i));
        EXPECT_EQ (piece.length(), c.pieces[i].length);
        EXPECT_EQ (piece.startSample, startSample);
        EXPECT_NEAR (piece.startPpq, c.pieces[i].startPpq, 1.0e-9);
        EXPECT_EQ (piece.bar, c.pieces[i].bar);
        EXPECT_EQ (piece.take, 0);
        EXPECT_EQ (piece.sampleRate, 48000.0);
        EXPECT_EQ (piece.numerator, c.start.numerator);
        startSample += piece.length();
    }
    EXPECT_EQ (capture.everythingCut(), countingFrom0 (c.count));
}

// From 10.25 to 11 is 0.75 × 24000 = 18000 samples, and 47000 − 18000 − 24000 leaves 5000. Bars
// round down: 10.25 is in bar 2 of 4/4, bar 3 of 3/4, and −1.5 is in bar −1. The limit of 10000
// splits a quarter note into 10000, 10000 and 4000, and counting starts again at the next one.
INSTANTIATE_TEST_SUITE_P (
    PieceCutter, CutAtQuarterNotes,
    testing::Values (
        CutCase { "WholeQuarterNotesAt120Bpm", at120 (0.0), 72000, 0,
                  { { 24000, 0.0, 0 }, { 24000, 1.0, 0 }, { 24000, 2.0, 0 } } },
        CutCase { "TakeStartingAtQuarterNote10_25", at120 (10.25), 47000, 0,
                  { { 18000, 10.25, 2 }, { 24000, 11.0, 2 }, { 5000, 12.0, 3 } } },
        CutCase { "BarsOfThreeQuarterNotes", at120 (10.25, 3, 4), 47000, 0,
                  { { 18000, 10.25, 3 }, { 24000, 11.0, 3 }, { 5000, 12.0, 4 } } },
        CutCase { "CountInBeforeBar1", at120 (-1.5), 48000, 0,
                  { { 12000, -1.5, -1 }, { 24000, -1.0, -1 }, { 12000, 0.0, 0 } } },
        CutCase { "AtMost10000SamplesAPiece", at120 (0.0), 30000, 10000,
                  { { 10000, 0.0, 0 }, { 10000, 10000 / samplesPerQuarterAt120, 0 },
                    { 4000, 20000 / samplesPerQuarterAt120, 0 }, { 6000, 1.0, 0 } } }),
    [] (const testing::TestParamInfo<CutCase>& info) { return info.param.name; });

TEST (PieceCutter, PiecesStartWithinOneSampleAfterEachQuarterNote)
{
    // 44.1 kHz at 130 bpm: 20,353.85 samples a quarter note, so no boundary falls on a sample.
    Capture capture (44100.0);
    // Quarter notes per sample, so 1 / q is the 20,353.85 samples between boundaries.
    const auto q = 130.0 / (44100.0 * 60.0);
    // Eight quarter notes take 162,830.8 samples and this run has 162,832. At least seven pieces
    // are complete without finish().
    capture.sing ({ 0, 0.0, 130.0, 4, 4 }, 8 * 20354);

    ASSERT_GE (capture.pieces.size(), 7u);
    for (size_t i = 1; i < capture.pieces.size(); ++i)
    {
        const auto& piece = capture.pieces[i];
        EXPECT_GE (piece.startPpq, (double) i - 1.0e-9) << i;
        EXPECT_LT (piece.startPpq, (double) i + q) << i;
        // The first sample at or after the boundary: 20354 for quarter note 1, and 40708 for
        // quarter note 2, which falls at 40,707.7.
        EXPECT_EQ (piece.startSample, (int64_t) std::ceil (i / q)) << i;
    }
}

// At the farthest position a beat message may carry, a block is still cut at quarter notes only.
TEST (PieceCutter, TheFarthestSteppablePositionStillCutsAtQuarterNotes)
{
    Capture capture;
    // Starts 0.05 of a quarter note before a whole one, so the cut is due after 0.05 × 24000 =
    // 1200 samples and 848 remain. The check allows one sample for rounding at so large a
    // position.
    const auto farthest = std::floor (steppablePpqLimit (120.0, 48000.0)) - 0.05;
    capture.sing (at120 (farthest), 2048);
    capture.cutter.finish();

    ASSERT_EQ (capture.pieces.size(), 2u);
    EXPECT_NEAR (capture.pieces[0].length(), 1200, 1);
    EXPECT_EQ (capture.everythingCut(), countingFrom0 (2048));
}

struct JumpCase
{
    std::string name;
    TakeTap::Stamp jumpTo;
};

void PrintTo (const JumpCase& c, std::ostream* os) { *os << c.name; }

class Jump : public testing::TestWithParam<JumpCase> {};

// The first run stops at 10000 of the 24000 samples to the next quarter note, so only the jump can
// have ended its piece.
TEST_P (Jump, EndsThePieceEarlyAndStartsAgainWhereTheTakeWent)
{
    Capture capture;
    capture.sing (at120 (0.0), 10000);
    capture.sing (GetParam().jumpTo, 1000);
    capture.cutter.finish();

    ASSERT_EQ (capture.pieces.size(), 2u);
    EXPECT_EQ (capture.pieces[0].length(), 10000);
    EXPECT_EQ (capture.pieces[1].startSample, GetParam().jumpTo.startSample);
    // Compared exactly: the new piece takes its position from the stamp and doesn't step on from
    // the old one.
    EXPECT_EQ (capture.pieces[1].startPpq, GetParam().jumpTo.startPpq);
    EXPECT_EQ (capture.pieces[1].length(), 1000);
}

// The take would go on at sample 10000, so a stamp of 10001 shows that a gap of a single sample is
// already a jump.
INSTANTIATE_TEST_SUITE_P (PieceCutter, Jump,
                          testing::Values (JumpCase { "Forward", at120 (4.25) },
                                           JumpCase { "BackToTheLoopStart", at120 (0.0) },
                                           JumpCase { "OneSampleAhead", { 10001, 10001 / samplesPerQuarterAt120, 120.0, 4, 4 } }),
                          [] (const testing::TestParamInfo<JumpCase>& info) { return info.param.name; });

TEST (PieceCutter, InvalidBlockEndsThePiece)
{
    Capture capture;
    capture.sing (at120 (0.0), 10000);
    // A default-made block counts as invalid. The open piece comes out at once, without finish().
    capture.cutter.feed (TakeTap::Block {});
    ASSERT_EQ (capture.pieces.size(), 1u);
    EXPECT_EQ (capture.pieces[0].length(), 10000);
}

TEST (PieceCutter, FinishHandsOnTheLastPartOnlyOnce)
{
    Capture capture;
    // With nothing fed, finish must not hand on an empty piece.
    capture.cutter.finish();
    EXPECT_TRUE (capture.pieces.empty());

    capture.sing (at120 (0.0), 24000 + 500);
    capture.cutter.finish();
    capture.cutter.finish();
    ASSERT_EQ (capture.pieces.size(), 2u);
    EXPECT_EQ (capture.pieces[1].length(), 500);
}

// skip is the number of samples left out at the piece's front, and fileStartPpq is where the rest
// begins.
struct FileSpanCase
{
    std::string name;
    double startPpq;
    int length;
    int32_t skip;
    double fileStartPpq;
};

void PrintTo (const FileSpanCase& c, std::ostream* os) { *os << c.name; }

class TakeFileSpan : public testing::TestWithParam<FileSpanCase> {};

TEST_P (TakeFileSpan, LeavesOutOnlyTheSamplesBeforeQuarterNote0)
{
    const auto& c = GetParam();
    Piece piece;
    // Only the position and length are set; the other fields keep the defaults of Piece.
    piece.startSample = std::llround (c.startPpq * samplesPerQuarterAt120);
    piece.startPpq = c.startPpq;
    piece.audio.setSize (1, c.length);

    const auto span = takeFileSpanOf (piece);
    EXPECT_EQ (span.skip, c.skip);
    EXPECT_EQ (span.startSample, piece.startSample + c.skip);
    EXPECT_NEAR (span.startPpq, c.fileStartPpq, 1.0e-9);
    EXPECT_GE (span.startPpq, 0.0);
}

// Half a quarter note before 0 is 12000 samples to skip. The skip stops at the piece's length:
// from −2.0, all 24000 samples are left out though they end at −1.0, and the position is still
// given as 0.
INSTANTIATE_TEST_SUITE_P (
    PieceCutter, TakeFileSpan,
    testing::Values (FileSpanCase { "AfterQuarterNote0", 4.0, 24000, 0, 4.0 },
                     FileSpanCase { "OnQuarterNote0", 0.0, 24000, 0, 0.0 },
                     FileSpanCase { "HalfBeforeQuarterNote0", -0.5, 24000, 12000, 0.0 },
                     FileSpanCase { "A100SampleCountInTail", -100 / samplesPerQuarterAt120, 24000, 100, 0.0 },
                     FileSpanCase { "WhollyBeforeQuarterNote0", -2.0, 24000, 24000, 0.0 },
                     FileSpanCase { "EndingOnQuarterNote0", -1.0, 24000, 24000, 0.0 }),
    [] (const testing::TestParamInfo<FileSpanCase>& info) { return info.param.name; });

} // namespace
} // namespace ln::test
