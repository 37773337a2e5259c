#include "engine/ClickTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace ln::test
{
namespace
{

TransportSegment segmentAt (double startPpq, double bpm = 120.0, int numerator = 4, int denominator = 4)
{
    TransportSegment segment;
    segment.startSample = (int64_t) (startPpq * 48000.0 * 60.0 / bpm);
    segment.startPpq = startPpq;
    segment.bpm = bpm;
    segment.numerator = numerator;
    segment.denominator = denominator;
    segment.length = 960;
    return segment;
}

struct CountIn
{
    int samples = 0;
    std::vector<ClickEvent> clicks;   // offsets from the count-in's start
};

CountIn playWholeCountIn (ClickTrack& track, int blockLength)
{
    CountIn played;
    for (int block = 0; block < 10000; ++block)
    {
        track.beginBlock();
        const auto consumed = track.playCountIn (blockLength);
        for (int i = 0; i < track.numClicks(); ++i)
            played.clicks.push_back ({ track.click (i).offset + played.samples, track.click (i).accent });
        played.samples += consumed;
        if (consumed < blockLength || ! track.countInRunning())
            break;
    }
    return played;
}

struct MetreCase
{
    const char* name;
    int numerator;
    int denominator;
    int beatSamples;
};

class CountInMetre : public testing::TestWithParam<MetreCase> {};

TEST_P (CountInMetre, LastsOneBarWithAnAccentedFirstClick)
{
    const auto& metre = GetParam();
    ClickTrack track;
    track.scheduleCountIn (segmentAt (0.0, 120.0, metre.numerator, metre.denominator), -1.0);
    const auto played = playWholeCountIn (track, 480);

    EXPECT_EQ (played.samples, metre.numerator * metre.beatSamples);
    ASSERT_EQ ((int) played.clicks.size(), metre.numerator);
    for (int beat = 0; beat < metre.numerator; ++beat)
    {
        EXPECT_EQ (played.clicks[(size_t) beat].offset, beat * metre.beatSamples);
        EXPECT_EQ (played.clicks[(size_t) beat].accent, beat == 0);
    }
}

INSTANTIATE_TEST_SUITE_P (At120Bpm, CountInMetre,
                          testing::Values (MetreCase { "FourFour", 4, 4, 24000 },
                                           MetreCase { "SixEight", 6, 8, 12000 },
                                           MetreCase { "ThreeFour", 3, 4, 24000 }),
                          [] (const auto& info) { return std::string (info.param.name); });

struct ResumeCase
{
    double lastPlayedPpq;
    double nextStartPpq;
    bool countsIn;
};

class CountInResume : public testing::TestWithParam<ResumeCase> {};

TEST_P (CountInResume, OnlyANewStartIsCountedIn)
{
    ClickTrack track;
    track.scheduleCountIn (segmentAt (GetParam().nextStartPpq), GetParam().lastPlayedPpq);
    EXPECT_EQ (track.countInRunning(), GetParam().countsIn);
}

INSTANTIATE_TEST_SUITE_P (Starts, CountInResume,
                          testing::Values (ResumeCase { -1.0, 17.0, true },     // nothing played yet
                                           ResumeCase { 17.0, 17.005, false },  // continues after a cut-out
                                           ResumeCase { 17.0, 17.02, true },
                                           ResumeCase { 17.0, 4.0, true }));

TEST (CountIn, EndingOnABlockBoundaryHoldsOffTheNextOneForABlock)
{
    ClickTrack track;
    track.scheduleCountIn (segmentAt (0.0), -1.0);
    const auto played = playWholeCountIn (track, 480);
    ASSERT_EQ (played.samples, 96000);
    EXPECT_FALSE (track.mayStartCountIn());

    track.beginBlock();
    EXPECT_EQ (track.playCountIn (480), 0);
    EXPECT_TRUE (track.mayStartCountIn());
}

struct SlowTempoCase
{
    double bpm;
    int numerator;
    int denominator;
    double sampleRate;
};

class CountInAtSlowTempo : public testing::TestWithParam<SlowTempoCase> {};

// A bar of more samples than an int holds still counts in, beginning with its accented click.
TEST_P (CountInAtSlowTempo, RunsPastTheFirstBlock)
{
    auto segment = segmentAt (0.0, GetParam().bpm, GetParam().numerator, GetParam().denominator);
    segment.sampleRate = GetParam().sampleRate;
    ClickTrack track;
    track.scheduleCountIn (segment, -1.0);

    track.beginBlock();
    EXPECT_EQ (track.playCountIn (480), 480);
    EXPECT_TRUE (track.countInRunning());
    ASSERT_EQ (track.numClicks(), 1);
    EXPECT_TRUE (track.click (0).accent);
}

INSTANTIATE_TEST_SUITE_P (Slow, CountInAtSlowTempo,
                          testing::Values (SlowTempoCase { 0.5, 64, 1, 384000.0 },  // bar beyond an int
                                           SlowTempoCase { 0.001, 4, 4, 48000.0 },  // beat beyond an int
                                           SlowTempoCase { 1e-300, 64, 64, 384000.0 }));

std::vector<ClickEvent> beatClicks (double fromPpq, int offset, int count, const TransportSegment& segment)
{
    ClickTrack track;
    track.beginBlock();
    track.listBeatClicks (fromPpq, offset, count, segment);
    std::vector<ClickEvent> clicks;
    for (int i = 0; i < track.numClicks(); ++i)
        clicks.push_back (track.click (i));
    return clicks;
}

TEST (BeatClicks, BarLineInsideARunIsOneAccentedClick)
{
    const auto clicks = beatClicks (3.9, 100, 4800, segmentAt (3.9));   // up to quarter note 4.1
    ASSERT_EQ (clicks.size(), 1u);
    EXPECT_EQ (clicks[0].offset, 100 + 2400);
    EXPECT_TRUE (clicks[0].accent);
}

TEST (BeatClicks, RunEndingOnABeatLeavesItToTheNextRun)
{
    const auto first = beatClicks (0.5, 0, 12000, segmentAt (0.5));   // 0.5 up to exactly 1.0
    EXPECT_TRUE (first.empty());

    const auto next = beatClicks (1.0, 0, 480, segmentAt (1.0));
    ASSERT_EQ (next.size(), 1u);
    EXPECT_EQ (next[0].offset, 0);
    EXPECT_FALSE (next[0].accent);
}

TEST (BeatClicks, AccentsFollowTheMetreOfTheSong)
{
    const auto clicks = beatClicks (0.0, 0, 6 * 12000, segmentAt (0.0, 120.0, 3, 8));   // 6 eighth notes
    ASSERT_EQ (clicks.size(), 6u);
    for (size_t i = 0; i < clicks.size(); ++i)
    {
        EXPECT_EQ (clicks[i].offset, (int) i * 12000);
        EXPECT_EQ (clicks[i].accent, i % 3 == 0);
    }
}

TEST (BeatClicks, AtMostThirtyTwoPerBlock)
{
    const auto clicks = beatClicks (0.0, 0, 40 * 24000, segmentAt (0.0));
    ASSERT_EQ ((int) clicks.size(), ClickTrack::maxClicks);
    EXPECT_EQ (clicks.back().offset, 31 * 24000);
}

TEST (ClickSound, ClickStartedNearTheBlockEndFinishesInTheNext)
{
    constexpr int blockLength = 2000, clickLength = 1440, start = blockLength - 10;
    ClickTrack track;
    juce::AudioBuffer<float> block (2, blockLength);
    track.beginBlock();
    track.listBeatClicks (0.0, start, 10, segmentAt (0.0));
    block.clear();
    track.synthesise (block.getArrayOfWritePointers(), 2, blockLength, 1.0f, 48000.0);
    EXPECT_EQ (block.getMagnitude (0, 0, start), 0.0f);
    EXPECT_GT (block.getMagnitude (1, start, 10), 0.0f);

    track.beginBlock();
    block.clear();
    track.synthesise (block.getArrayOfWritePointers(), 2, blockLength, 1.0f, 48000.0);
    const auto tail = clickLength - 10;
    EXPECT_GT (block.getMagnitude (1, tail - 10, 10), 0.0f);
    EXPECT_EQ (block.getMagnitude (0, tail, blockLength - tail), 0.0f);
}

TEST (ClickSound, AccentedClickIsLouderAndScalesWithLevel)
{
    const auto peakOf = [] (bool accent, float level)
    {
        ClickTrack track;
        juce::AudioBuffer<float> block (1, 1440);
        block.clear();
        track.beginBlock();
        track.listBeatClicks (accent ? 0.0 : 1.0, 0, 1, segmentAt (accent ? 0.0 : 1.0));
        track.synthesise (block.getArrayOfWritePointers(), 1, 1440, level, 48000.0);
        return block.getMagnitude (0, 0, 1440);
    };
    EXPECT_GT (peakOf (true, 1.0f), peakOf (false, 1.0f));
    EXPECT_NEAR (peakOf (true, 0.5f), 0.5f * peakOf (true, 1.0f), 1e-6);
    EXPECT_LE (peakOf (true, 1.0f), 0.8f);
}

} // namespace
} // namespace ln::test
