/*
 * Checks when the beat buffer starts, how late pieces and cut-outs raise its cushion, and what it
 * plays when the beat comes back. A BeatPlayer stands in for both ends: pushBeat feeds pieces in,
 * playBlock takes audio out, and each stretch played is kept as a run with its position, length
 * and whether it was a replay. The cut-out tests share one order: push up to a stop, play until
 * dry, push again, then play until fresh audio comes. Positions are in samples at 48 kHz, with
 * 24,000 to a quarter note and four quarter notes to a bar.
 */
#include "tests/engine/BeatPlayer.h"

#include <gtest/gtest.h>

#include <numeric>

namespace ln::test
{
namespace
{

int64_t replayedSamples (const std::vector<BeatRun>& runs)
{
    // The sum takes its type from the starting value, so a plain 0 would add up in int. A replay
    // may be spread over several runs, one block after another.
    return std::accumulate (runs.begin(), runs.end(), int64_t { 0 },
                            [] (int64_t sum, const BeatRun& run) { return sum + (run.fromReplay ? run.count : 0); });
}

TEST (BeatBufferStart, NothingPlaysBeforeTheFirstPiece)
{
    BeatPlayer player;
    EXPECT_FALSE (player.buffer.ready());
    player.playBlock();
    EXPECT_TRUE (player.runs.empty());
    EXPECT_FALSE (player.buffer.playing);
}

// With 960 samples pushed after it, a first piece of 12,000 reaches the 12,960 needed exactly, and
// 11,999 misses it by one sample.
struct StartCase
{
    int firstPiece;
    bool ready;
};

class BeatBufferThreshold : public testing::TestWithParam<StartCase> {};

// At level 0 the buffer needs the last piece plus the 0.25 s base cushion (960 + 12,000 samples).
TEST_P (BeatBufferThreshold, StartsOnceLastPiecePlusCushionIsBuffered)
{
    BeatPlayer player;
    player.pushBeat (0, GetParam().firstPiece, GetParam().firstPiece);
    player.pushBeat (GetParam().firstPiece, GetParam().firstPiece + 960);
    EXPECT_EQ (player.buffer.level, 0);
    EXPECT_EQ (player.buffer.ready(), GetParam().ready);
}

INSTANTIATE_TEST_SUITE_P (Fill, BeatBufferThreshold,
                          testing::Values (StartCase { 12000, true }, StartCase { 11999, false }));

// How far behind its due time a piece comes, and the level that follows. 300 ms is more than the
// 250 ms base cushion and gives level 1; a single very late piece can raise the level by several
// steps at once.
struct LatenessCase
{
    double lateMs;
    int level;
};

class BeatBufferLateness : public testing::TestWithParam<LatenessCase> {};

TEST_P (BeatBufferLateness, LatePieceRaisesTheCushionLevel)
{
    BeatBuffer buffer;
    const auto first = beatPiece (0, 960);
    const auto second = beatPiece (960, 960);
    buffer.push (first, 1000.0);
    // Lateness is measured against the first piece: that one came at 1000 ms, so the second, 960
    // samples on, is due at 1020 ms.
    buffer.push (second, 1000.0 + onTimeArrivalMs (second) + GetParam().lateMs);
    EXPECT_EQ (buffer.level, GetParam().level);
}

INSTANTIATE_TEST_SUITE_P (Arrival, BeatBufferLateness,
                          testing::Values (LatenessCase { 0.0, 0 }, LatenessCase { 300.0, 1 },
                                           LatenessCase { 700.0, 2 }, LatenessCase { 2500.0, 4 }));

TEST (BeatBufferLateness, LevelNeverFallsWhenPiecesComeOnTimeAgain)
{
    BeatBuffer buffer;
    buffer.push (beatPiece (0, 960), 0.0);
    // Due at 20 ms but 700 ms late, which gives level 2. The next piece is due at 40 ms and comes
    // then, and the level must stay.
    buffer.push (beatPiece (960, 960), 20.0 + 700.0);
    buffer.push (beatPiece (1920, 960), 40.0);
    EXPECT_EQ (buffer.level, 2);
}

// A replay starts one bar before the bar that holds the stop. Quarter note 17 lies in the bar from
// 16, so it starts at 12; a stop right on the bar line at 16 gives 12 as well.
struct CutOutCase
{
    double stopPpq;
    double replayFromPpq;
};

class BeatBufferCutOut : public testing::TestWithParam<CutOutCase> {};

TEST_P (BeatBufferCutOut, ResumeAtTheStopReplaysFromTheBarBefore)
{
    BeatPlayer player;
    const auto stop = (int64_t) (GetParam().stopPpq * samplesPerQuarter);
    player.pushBeat (8 * samplesPerQuarter, stop);
    player.playUntilDry();

    // Going on exactly where the beat stopped is what marks the gap as a cut-out. One second of
    // audio is enough to start again at the raised level.
    player.pushBeat (stop, stop + 48000);
    const auto runs = player.playUntilFresh();

    const auto replayFrom = (int64_t) (GetParam().replayFromPpq * samplesPerQuarter);
    ASSERT_TRUE (runs.front().fromReplay);
    EXPECT_EQ (runs.front().position, replayFrom);
    // For the stop at 17 this is five quarter notes, 120,000 samples; for the one at 16 it is
    // four, 96,000.
    EXPECT_EQ (replayedSamples (runs), stop - replayFrom);
    EXPECT_EQ (runs.back().position, stop);
    EXPECT_EQ (player.buffer.cutOuts, 1);
    EXPECT_EQ (player.buffer.level, 1);
    EXPECT_DOUBLE_EQ (player.buffer.stopPpqPublished, GetParam().stopPpq);
}

INSTANTIATE_TEST_SUITE_P (StopPoints, BeatBufferCutOut,
                          testing::Values (CutOutCase { 17.0, 12.0 }, CutOutCase { 16.0, 12.0 }));

TEST (BeatBufferCutOut, ReplayPlaysTheBeatAsItWasHeard)
{
    BeatPlayer player;
    const auto stop = 16 * samplesPerQuarter;
    player.pushBeat (8 * samplesPerQuarter, stop);
    player.playUntilDry();
    player.pushBeat (stop, stop + 48000);
    // With the old runs gone, the loop ends at the first block that plays anything, which has to
    // be the start of the replay.
    player.runs.clear();
    while (player.runs.empty())
        player.playBlock();

    const auto replayFrom = 12 * samplesPerQuarter;
    for (int i = 0; i < BeatPlayer::blockLength; ++i)
    {
        // Compared exactly, so even the replay's first samples must come without a fade or a
        // change of gain.
        ASSERT_EQ (player.block.getSample (0, i), beatSampleAt (replayFrom + i, 0)) << i;
        ASSERT_EQ (player.block.getSample (1, i), beatSampleAt (replayFrom + i, 1)) << i;
    }
}

// The beat stops at quarter note 17 and comes back at 40. That counts as an underrun, but nothing
// is replayed and playing starts straight at the new place.
TEST (BeatBufferCutOut, RestartElsewhereIsNoCutOut)
{
    BeatPlayer player;
    player.pushBeat (8 * samplesPerQuarter, 17 * samplesPerQuarter);
    player.playUntilDry();

    player.pushBeat (40 * samplesPerQuarter, 42 * samplesPerQuarter);
    const auto runs = player.playUntilFresh();

    EXPECT_EQ (replayedSamples (runs), 0);
    EXPECT_EQ (runs.front().position, 40 * samplesPerQuarter);
    EXPECT_EQ (player.buffer.cutOuts, 0);
    EXPECT_EQ (player.buffer.underruns, 1);
}

// From level 3 the cut-out still has a step to go, to 4, and cutOutsAtMost stays 0. From level 4
// it can't raise the cushion further, so it is counted there.
struct HighLevelCase
{
    double lateMs;       // of one early piece, setting the level before the cut-out
    int levelBefore;
    int cutOutsAtMost;
};

class BeatBufferCutOutLevel : public testing::TestWithParam<HighLevelCase> {};

TEST_P (BeatBufferCutOutLevel, OnlyACutOutAtTheHighestLevelCountsAsAtMost)
{
    BeatPlayer player;
    const auto start = 8 * samplesPerQuarter;
    player.pushBeat (start, start + 960);
    const auto late = beatPiece (start + 960, 960);
    // Pushed straight into the buffer, because the arrival time has to be set by hand to make this
    // piece late.
    player.buffer.push (late, onTimeArrivalMs (late) + GetParam().lateMs);
    ASSERT_EQ (player.buffer.level, GetParam().levelBefore);
    player.pushBeat (start + 1920, 20 * samplesPerQuarter);
    player.playUntilDry();

    // Ten quarter notes are 5 s of audio, enough to start again even with the cushion of the
    // highest level.
    player.pushBeat (20 * samplesPerQuarter, 30 * samplesPerQuarter);
    player.playUntilFresh();

    EXPECT_EQ (player.buffer.cutOuts, 1);
    EXPECT_EQ (player.buffer.cutOutsAtMost, GetParam().cutOutsAtMost);
    EXPECT_EQ (player.buffer.level, BeatBuffer::maxLevel);
}

INSTANTIATE_TEST_SUITE_P (Levels, BeatBufferCutOutLevel,
                          testing::Values (HighLevelCase { 1200.0, 3, 0 }, HighLevelCase { 2500.0, 4, 1 }));

TEST (BeatBufferCutOut, ShortHistoryLimitsTheReplay)
{
    BeatPlayer player;
    player.history.prepare (48000.0);   // as after a device restart
    const auto start = 8 * samplesPerQuarter;
    const auto stop = start + 96000;    // 2 s of play, stopping at quarter note 12
    player.pushBeat (start, stop);
    player.playUntilDry();

    player.pushBeat (stop, stop + 48000);
    const auto runs = player.playUntilFresh();

    // The replay covers all that was played, quarter notes 8 to 12, which makes four times 24,000
    // samples.
    EXPECT_EQ (runs.front().position, start);
    EXPECT_EQ (replayedSamples (runs), 96000);
}

TEST (BeatBufferProducerStop, BufferedAudioPlaysOutAndTheNextStartIsNoCutOut)
{
    BeatPlayer player;
    const auto stop = 12 * samplesPerQuarter;
    player.pushBeat (8 * samplesPerQuarter, stop);
    // Called once all pieces are in: the stop must not throw away what is still buffered. The beat
    // then goes on at the very same position, and only this call keeps that from being a cut-out.
    player.buffer.producerStop();
    player.playUntilDry();
    EXPECT_EQ (player.runs.back().position + player.runs.back().count, stop);

    player.pushBeat (stop, stop + 48000);
    const auto runs = player.playUntilFresh();

    EXPECT_EQ (replayedSamples (runs), 0);
    EXPECT_EQ (player.buffer.cutOuts, 0);
    EXPECT_EQ (player.buffer.underruns, 1);
}

// Running dry alone doesn't tell a stop from a break. A producer that has marked a stop before is
// expected to mark this one, so a missing mark means a stall at once. Without any marks, the stall
// shows only when the beat goes on where it broke off. A marked stop is no stall at either moment.
struct StallCase
{
    const char* name;
    bool producerMarkedEarlierStops;
    bool producerMarksThisStop;
    bool stalledOnceDry;
    bool stalledOnceResumeSeen;
};

class BeatBufferStall : public testing::TestWithParam<StallCase> {};

TEST_P (BeatBufferStall, StallFollowsWhoStoppedTheBeat)
{
    const auto& test = GetParam();
    BeatPlayer player;
    // Comes before any audio, so it only shows that this producer marks its stops.
    if (test.producerMarkedEarlierStops)
        player.buffer.producerStop();
    const auto stop = 12 * samplesPerQuarter;
    player.pushBeat (8 * samplesPerQuarter, stop);
    if (test.producerMarksThisStop)
        player.buffer.producerStop();
    player.playUntilDry();
    player.playBlock();
    EXPECT_EQ (player.buffer.isStalled(), test.stalledOnceDry);

    player.pushBeat (stop, stop + 960);   // too little to start again, enough to be examined
    player.playBlock();
    EXPECT_EQ (player.buffer.isStalled(), test.stalledOnceResumeSeen);
}

INSTANTIATE_TEST_SUITE_P (
    Stops, BeatBufferStall,
    testing::Values (StallCase { "ProducerWithoutMarkers", false, false, false, true },
                     StallCase { "MarkerMissing", true, false, true, true },
                     StallCase { "MarkedStop", false, true, false, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (BeatBufferInput, EmptyPieceIsAcceptedAndChangesNothing)
{
    BeatBuffer buffer;
    Piece empty;
    EXPECT_TRUE (buffer.push (empty, 0.0));
    EXPECT_EQ (buffer.numBuffered(), 0);
    EXPECT_EQ (buffer.overflows, 0);
    EXPECT_FALSE (buffer.ready());
}

// The second half would fill the ring to the last sample, but there is less room than that. The
// piece is refused whole: the fill stays at the first half.
TEST (BeatBufferInput, PieceLongerThanTheFreeSpaceIsRefusedAndCounted)
{
    BeatBuffer buffer;
    ASSERT_TRUE (buffer.push (beatPiece (0, BeatBuffer::ringCapacity / 2), 0.0));
    EXPECT_FALSE (buffer.push (beatPiece (BeatBuffer::ringCapacity / 2, BeatBuffer::ringCapacity / 2), 0.0));
    EXPECT_EQ (buffer.overflows, 1);
    EXPECT_EQ (buffer.numBuffered(), BeatBuffer::ringCapacity / 2);
}

TEST (BeatBufferInput, PiecesBeyondTheSegmentRingAreRefusedAndCounted)
{
    BeatBuffer buffer;
    auto accepted = 0;
    // Pieces of one sample use up the segments long before the samples, and make the number
    // buffered equal the number of pieces accepted.
    for (int i = 0; i < BeatBuffer::segmentCapacity + 1; ++i)
        accepted += buffer.push (beatPiece (i, 1), 0.0) ? 1 : 0;
    EXPECT_GE (accepted, BeatBuffer::segmentCapacity - 1);   // a FIFO index pair keeps one slot free
    EXPECT_LT (accepted, BeatBuffer::segmentCapacity + 1);
    EXPECT_EQ (buffer.overflows, BeatBuffer::segmentCapacity + 1 - accepted);
    EXPECT_EQ (buffer.numBuffered(), accepted);
}

struct ChannelCase
{
    const char* name;
    int channels;
    bool silent;
    float expectedLeft;
    float expectedRight;
};

class BeatBufferChannels : public testing::TestWithParam<ChannelCase> {};

TEST_P (BeatBufferChannels, PieceAudioReachesBothOutputs)
{
    BeatPlayer player;
    auto piece = beatPiece (0, 13000);
    piece.audio.setSize (GetParam().channels, 13000, true);
    piece.audio.setSample (0, 0, 0.5f);
    if (piece.audio.getNumChannels() > 1)
        piece.audio.setSample (1, 0, -0.25f);
    // Cleared after the samples are set, since setting a sample would take away the buffer's own
    // mark of being clear.
    if (GetParam().silent)
        piece.audio.clear();
    player.buffer.push (piece, 0.0);
    // The start needs the last piece plus 12,000 samples. With the long piece as the last that
    // would be 25,000; this short one brings it down to 12,960, and 13,960 are there.
    player.pushBeat (13000, 13960);

    player.playBlock();
    EXPECT_EQ (player.block.getSample (0, 0), GetParam().expectedLeft);
    EXPECT_EQ (player.block.getSample (1, 0), GetParam().expectedRight);
}

INSTANTIATE_TEST_SUITE_P (Layouts, BeatBufferChannels,
                          testing::Values (ChannelCase { "Stereo", 2, false, 0.5f, -0.25f },
                                           ChannelCase { "MonoOnBoth", 1, false, 0.5f, 0.5f },
                                           ChannelCase { "SilentFlag", 2, true, 0.0f, 0.0f },
                                           ChannelCase { "ExtraChannelsIgnored", 3, false, 0.5f, -0.25f }),
                          [] (const auto& info) { return std::string (info.param.name); });

// flush only leaves a request. The next block carries it out, plays nothing and takes the request
// back, so the caller never touches the ring that the audio thread reads.
TEST (BeatBufferFlush, EmptiesAtTheNextBlockAndReturnsToIdle)
{
    BeatPlayer player;
    player.pushBeat (0, 48000);
    player.playBlock();
    ASSERT_TRUE (player.buffer.playing);

    player.buffer.flush();
    EXPECT_GT (player.buffer.numBuffered(), 0);   // the audio thread empties it, not the caller
    player.runs.clear();
    player.playBlock();

    EXPECT_TRUE (player.runs.empty());
    EXPECT_EQ (player.buffer.numBuffered(), 0);
    EXPECT_FALSE (player.buffer.playing);
    EXPECT_FALSE (player.buffer.waiting);
    EXPECT_FALSE (player.buffer.flushRequest);
}

// The level is set by hand, apart from the fill. 4800 samples at 48 kHz are the 100 ms buffered,
// while the delay of 1020 ms goes with level 2, and the smallest cushion still reads as the 250 ms
// base.
TEST (BeatBufferStatistics, FiguresFollowLevelAndFill)
{
    BeatBuffer buffer;
    buffer.push (beatPiece (0, 4800), 0.0);
    buffer.level = 2;
    const auto figures = buffer.statistics (48000.0);
    EXPECT_DOUBLE_EQ (figures.delayMs, 1020.0);
    EXPECT_DOUBLE_EQ (figures.bufferedMs, 100.0);
    EXPECT_DOUBLE_EQ (figures.smallestCushionMs, 250.0);
    EXPECT_EQ (figures.level, 2);
}

} // namespace
} // namespace ln::test
