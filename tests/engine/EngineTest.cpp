/*
 * Checks what the engine sends to the outputs, the voice chat and the take, block by block. Each
 * test sets the engine's switches, fills the beat buffer or voice streams, runs callbacks and
 * compares samples with the generators that made them. Many comparisons are exact, so a test that
 * looks at the beat alone must turn the metronome off, and a recording test that wants the beat at
 * once must turn the count-in off.
 */
#include "tests/engine/EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ln::test
{
namespace
{

// While the timing check runs it alone sounds: no beat, click or voice, no take, and the clock stands;
// the beat that arrived meanwhile plays from where it stood once the check is stopped.
TEST_F (EngineRig, TheTimingCheckOwnsTheOutputsAndTheBeatPlaysOnAfterIt)
{
    engine.recording = true;
    engine.countInOn = false;
    engine.metronomeOn = false;
    pushBeat (0, 4 * samplesPerQuarter);
    // 4800 samples are ten blocks' worth. One is played before the check and ten run during it, so
    // the voice can only be heard afterwards if the check leaves the stream unread.
    feedVoice (bridge.incomingA, 4800, 0.1f);
    run (480);
    const auto ppqBefore = engine.currentPpq.load();
    // Throws away what the first block recorded, so that the later count of 0 speaks for the check
    // alone.
    drainTap();

    engine.timingCheck.start (false, 48000.0);
    for (int block = 0; block < 10; ++block)
    {
        run (480);
        for (int i = 0; i < 480; ++i)
        {
            const auto index = block * 480 + i;
            // The click lasts 96 samples at 24 samples a cycle, so four cycles, then silence for
            // the rest of the 4800 samples. The index runs on across blocks because the click's
            // phase must too.
            const auto click = index < 96 ? 0.7f * (float) std::sin (index * 12566.371 / 48000.0) : 0.0f;
            ASSERT_EQ (out (0, i), click) << index;
            ASSERT_EQ (out (1, i), click) << index;
        }
    }
    EXPECT_EQ (engine.currentPpq.load(), ppqBefore);
    EXPECT_EQ (drainTap(), 0);

    engine.timingCheck.stop();
    run (480);
    EXPECT_GT (engine.currentPpq.load(), ppqBefore) << engine.currentPpq.load();
    // One block of 480 was played before the check, so the beat resumes at sample 480, with the
    // voice's 0.1 on top.
    EXPECT_EQ (out (1, 0), beatSampleAt (480, 1) + 0.1f) << "the beat goes on from the sample after the last one played";
    EXPECT_GT (drainTap(), 0);
}

class EngineGain : public EngineRig, public testing::WithParamInterface<float> {};

// Compares with the plain product for equality, so a gain ramp or any other processing on the way
// out would fail.
TEST_P (EngineGain, BeatLeavesAtTheOutputGainExactly)
{
    engine.metronomeOn = false;
    engine.outputGain = GetParam();
    pushBeat (0, samplesPerQuarter);
    for (int block = 0; block < 3; ++block)
    {
        run (480);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 480; ++i)
                ASSERT_EQ (out (channel, i), beatSampleAt (block * 480 + i, channel) * GetParam()) << block << " " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Levels, EngineGain, testing::Values (1.0f, 0.5f, 0.0f));

// Muting makes the mix silent but does not stop its flow: the bridge must still get one sample for
// each one run, or the listener's stream would run short.
TEST_F (EngineRig, MixMutedIsSilentButTheVoiceChatStillGetsTheMix)
{
    engine.mixMuted = true;
    pushBeat (0, samplesPerQuarter);
    feedVoice (bridge.incomingA, 4800, 0.1f);
    for (int block = 0; block < 4; ++block)
    {
        run (480);
        ASSERT_EQ (output.getMagnitude (0, 480), 0.0f) << block;
    }

    // Asks for one sample more than four blocks can give, so the returned count shows there are
    // exactly 1920. The buffer starts at 1.0 so that the zeros must have been written by the read.
    // The extra element keeps its 1.0 and is dropped before the check.
    std::vector<float> mix (4 * 480 + 1, 1.0f);
    ASSERT_EQ (bridge.mixOut.read (mix.data(), (int) mix.size()), 4 * 480);
    mix.pop_back();
    for (auto sample : mix)
        ASSERT_EQ (sample, 0.0f);
}

class EngineSongMute : public EngineRig, public testing::WithParamInterface<bool> {};

// The beat, stream A and stream B are told apart by their steady values; the click sounds over the first 30 ms.
TEST_P (EngineSongMute, SilencesTheBeatAndStreamBOnly)
{
    const auto songMuted = GetParam();
    engine.songMuted = songMuted;
    pushBeat (0, samplesPerQuarter);
    // These are the two streams' low marks, so both sound from the first block. The 480 added
    // after each run replace what it played.
    feedVoice (bridge.incomingA, 1920, 0.1f);
    feedVoice (bridge.incomingB, 2880, 0.2f);

    for (int block = 0; block < 5; ++block)
    {
        run (480);
        feedVoice (bridge.incomingA, 480, 0.1f);
        feedVoice (bridge.incomingB, 480, 0.2f);
        if (block == 0)
        {
            // Sample 200 lies within the click, so in both cases the output must differ from the
            // mix without it: muting the song leaves the metronome audible.
            EXPECT_NE (out (0, 200), songMuted ? 0.1f : beatSampleAt (200, 0) + 0.1f + 0.2f) << "the click sounds";
            continue;
        }
        // Block 4 covers samples 1920 to 2399, well past the click's 1440, so the plain mix can be
        // compared exactly.
        if (block < 4)
            continue;   // the click is still sounding
        for (int i = 0; i < 480; ++i)
        {
            const auto beat = beatSampleAt (block * 480 + i, 0);
            // The sum is beat, then A, then B. Another order can round differently in floats and
            // fail the exact comparison.
            ASSERT_EQ (out (0, i), songMuted ? 0.1f : beat + 0.1f + 0.2f) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Song, EngineSongMute, testing::Bool());

struct VoiceCase
{
    const char* name;
    // A pointer to member, so one test body runs on either stream of the fixture's own bridge.
    VoiceBridge::Incoming VoiceBridge::*stream;
    int low;    // samples buffered before it sounds
    int high;   // samples beyond which it is cut back to low
};

class EngineVoice : public EngineRig, public testing::WithParamInterface<VoiceCase> {};

// The silent block must leave the waiting samples in place: only then does a single further sample
// reach the low mark. Left sample 0 and right sample 479 show that the next block is filled from
// end to end on both channels.
TEST_P (EngineVoice, SoundsOnlyOnceTheLowMarkIsBuffered)
{
    auto& stream = bridge.*GetParam().stream;
    feedVoice (stream, GetParam().low - 1, 0.1f);
    run (480);
    EXPECT_EQ (output.getMagnitude (0, 480), 0.0f);
    EXPECT_FALSE (stream.streaming);

    feedVoice (stream, 1, 0.1f);
    run (480);
    EXPECT_EQ (out (0, 0), 0.1f);
    EXPECT_EQ (out (1, 479), 0.1f);
    EXPECT_TRUE (stream.streaming);
}

// The high mark itself is still allowed. For stream A, 12000 plays 480 and leaves 11520; 481 more
// make 12001, which is cut to 1920 before the block plays, leaving 1440.
TEST_P (EngineVoice, PileBeyondTheHighMarkIsCutBackToTheLowMark)
{
    auto& stream = bridge.*GetParam().stream;
    feedVoice (stream, GetParam().high, 0.1f);
    run (480);
    EXPECT_EQ (stream.fifo.numReady(), GetParam().high - 480);

    feedVoice (stream, 481, 0.1f);   // one past the high mark
    run (480);
    EXPECT_EQ (stream.fifo.numReady(), GetParam().low - 480);
}

INSTANTIATE_TEST_SUITE_P (Streams, EngineVoice,
                          testing::Values (VoiceCase { "A", &VoiceBridge::incomingA, 1920, 12000 },
                                           VoiceCase { "B", &VoiceBridge::incomingB, 2880, 14400 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// B still has 2400 samples of 0.3 waiting when A is run, so a peak of 0.2 shows that A is metered
// by itself. The negative feed shows that the meter takes the magnitude.
TEST_F (EngineRig, IncomingStreamAIsMeteredAndStreamBIsNot)
{
    feedVoice (bridge.incomingB, 2880, 0.3f);
    run (480);
    EXPECT_EQ (bridge.incomingPeak, 0.0f);
    feedVoice (bridge.incomingA, 1920, -0.2f);
    run (480);
    EXPECT_EQ (bridge.incomingPeak, 0.2f);
}

TEST_F (EngineRig, MicrophoneIsMeteredAndForwarded)
{
    run (480);
    // A block of 480 includes index 100, where the signal has its highest value. The exchange
    // reads the peak and resets it.
    EXPECT_EQ (engine.inputPeak.exchange (0.0f), micSampleAt (100));
    EXPECT_EQ (bridge.micPeak, micSampleAt (100));
    std::vector<float> forwarded (480);
    ASSERT_EQ (bridge.micOut.read (forwarded.data(), 480), 480);
    EXPECT_EQ (forwarded[7], micSampleAt (7));
}

struct CountInBlocks
{
    int first;
    int rest;
};

class EngineCountIn : public EngineRig, public testing::WithParamInterface<CountInBlocks> {};

// 4/4 at 120 bpm: one bar is 96,000 samples, whatever the block sizes.
TEST_P (EngineCountIn, BeatStartsRightAfterOneBar)
{
    engine.recording = true;
    engine.metronomeOn = false;   // the count-in clicks all the same
    pushBeat (0, samplesPerQuarter);

    std::vector<float> heard;
    std::vector<bool> countingIn;
    // The first block may differ in length from the rest, which shifts where the bar ends within a
    // block. The loop goes to 98000 samples so that 2000 samples of beat can be checked after the
    // bar.
    for (auto length = GetParam().first; heard.size() < 98000; length = GetParam().rest)
    {
        run (length);
        heard.insert (heard.end(), output.getReadPointer (0), output.getReadPointer (0) + length);
        countingIn.push_back (engine.countInActive);
    }

    const auto at = [&] (int i) { return heard[(size_t) i]; };
    EXPECT_TRUE (countingIn.front());
    EXPECT_FALSE (countingIn.back());
    EXPECT_GT (juce::FloatVectorOperations::findMaximum (heard.data(), 1440), 0.0f) << "count-in click";
    // The fourth click starts at 72000 and lasts 1440 samples. From there to the bar line nothing
    // may sound, and an early beat would show up here.
    for (int i = 72000 + 1440; i < 96000; ++i)
        ASSERT_EQ (at (i), 0.0f) << i;
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (at (96000 + i), beatSampleAt (i, 0)) << i;
}

// With 180 first, 95820 samples remain: 199 blocks of 480 and 300 more. Blocks of 256 end the bar
// exactly after 375, and 1000 followed by 441s end it at sample 185 of a block.
INSTANTIATE_TEST_SUITE_P (Blocks, EngineCountIn,
                          testing::Values (CountInBlocks { 180, 480 },    // ends at sample 300 of a block
                                           CountInBlocks { 480, 480 },    // ends on a block boundary
                                           CountInBlocks { 256, 256 }, CountInBlocks { 1000, 441 }));

// The beat stops at quarter 17, one quarter into the bar that starts at 16. When it returns, the
// engine first replays from quarter 12, the start of the bar before. The clock goes back with it,
// but the replayed bars were already recorded, so the tap must stay empty until new beat is
// reached.
TEST_F (EngineRig, ReplayMovesTheClockAndClicksButSkipsTheTake)
{
    engine.recording = true;
    engine.countInOn = false;
    const auto stop = 17 * samplesPerQuarter;
    pushBeat (8 * samplesPerQuarter, stop);
    runUntilDry();
    EXPECT_EQ (drainTap(), 9 * samplesPerQuarter);

    pushBeat (stop, stop + 48000);
    run (480);
    const auto replayFrom = 12 * samplesPerQuarter;
    EXPECT_NEAR (engine.currentPpq, 12.0 + 480.0 / samplesPerQuarter, 1e-9);
    EXPECT_NE (out (0, 100), beatSampleAt (replayFrom + 100, 0)) << "the bar's first click sounds";

    // With the block already run these make 250 × 480 = 120000 samples, five quarters, which
    // brings the replay from 12 exactly to 17.
    for (int block = 1; block < 250; ++block)
        run (480);
    EXPECT_NEAR (engine.currentPpq, 17.0, 1e-9);
    EXPECT_EQ (drainTap(), 0);

    run (480);
    TakeTap::Block first;
    ASSERT_TRUE (engine.takeTap.read (first));
    // The first block recorded again is stamped where the beat had stopped, so the take goes on
    // without overlap or hole.
    EXPECT_EQ (first.stamp.startSample, stop);
}

struct TakeCase
{
    const char* name;
    bool micMuted;
};

class EngineTake : public EngineRig, public testing::WithParamInterface<TakeCase> {};

// What the microphone picks up now answers the beat heard a latency ago. The beat starts at 48000,
// so with 960 samples of latency the first block is stamped 47040, or ppq 2 - 0.04 = 1.96. Muting
// the microphone records silence but must still produce the block, so that the take keeps its
// timing.
TEST_P (EngineTake, BlocksAreStampedWithTheBeatPositionLessTheLatency)
{
    engine.recording = true;
    engine.countInOn = false;
    engine.latencySamples = 960;
    engine.micMutedForTake = GetParam().micMuted;
    pushBeat (2 * samplesPerQuarter, 3 * samplesPerQuarter);
    run (480);

    TakeTap::Block block;
    ASSERT_TRUE (engine.takeTap.read (block));
    EXPECT_EQ (block.stamp.startSample, 47040);
    EXPECT_DOUBLE_EQ (block.stamp.startPpq, 2.0 - 960.0 / samplesPerQuarter);
    EXPECT_EQ (block.stamp.bpm, 120.0);
    EXPECT_EQ (block.numSamples, 480);
    EXPECT_EQ (block.audio.getSample (0, 9), GetParam().micMuted ? 0.0f : micSampleAt (9));
}

// The microphone hears the outputs a round trip late. Right after the beat jumps it still answers the
// bars played before the jump: those samples belong to neither run, and are not stamped into the new one
// (they put the old bars' clicks off the new bars' grid). At 64-frame blocks the round trip spans runs.
TEST_F (EngineRig, AfterAJumpTheSamplesThatAnswerTheOldBarsAreNotStampedIntoTheNewOnes)
{
    engine.recording = true;
    engine.countInOn = false;
    engine.metronomeOn = false;
    engine.latencySamples = 256;
    const int64_t jumpTo = 8 * samplesPerQuarter;
    pushBeat (0, 9600);
    pushBeat (jumpTo, jumpTo + 9600);

    int64_t firstAfterJump = -1, recorded = 0;
    // 400 blocks of 64 are 25600 samples, more than the 19200 pushed, so there is time for both
    // runs to play out.
    for (int block = 0; block < 400; ++block)
    {
        run (64);
        TakeTap::Block taken;
        while (engine.takeTap.read (taken))
        {
            const auto start = taken.stamp.startSample;
            // Stamps lie 256 below the beat position, so the second run's earliest possible stamp
            // would be jumpTo - 256. The first stamp in that region is kept, to show that
            // recording resumes at jumpTo itself.
            if (start >= jumpTo - 256 && firstAfterJump < 0)
                firstAfterJump = start;
            // True when a block overlaps the 256 samples before jumpTo, not only when it starts
            // there.
            ASSERT_FALSE (start < jumpTo && start + taken.numSamples > jumpTo - 256)
                << "answers to the old bars stamped at " << start;
            recorded += taken.numSamples;
        }
    }
    EXPECT_EQ (firstAfterJump, jumpTo);
    // The first run gives all its 9600 samples, stamped from -256. The second gives 9344, so the
    // total is 18944.
    EXPECT_EQ (recorded, 2 * 9600 - 256) << "the first run's lead-in, and the second run less its round trip";
}

INSTANTIATE_TEST_SUITE_P (Microphone, EngineTake,
                          testing::Values (TakeCase { "Open", false }, TakeCase { "MutedForTake", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// With 0 input channels there is nothing to record, yet recording stays switched on and must not
// hold up the beat.
TEST_F (EngineRig, NoMicrophoneMeansNoTakeButTheBeatPlays)
{
    engine.recording = true;
    engine.countInOn = false;
    engine.metronomeOn = false;
    pushBeat (0, samplesPerQuarter);
    run (480, 0);
    EXPECT_EQ (engine.takeTap.numReady(), 0);
    EXPECT_EQ (out (0, 5), beatSampleAt (5, 0));
}

// As in the replay test the beat runs dry after whole bars, but here the device restarts before it
// returns. Bars kept at the old rate would play at the wrong speed, so the new beat has to sound
// at once instead of after a replay.
TEST_F (EngineRig, DeviceRestartAtAnotherRateForgetsTheBarsPlayed)
{
    engine.metronomeOn = false;
    const auto stop = 12 * samplesPerQuarter;
    pushBeat (8 * samplesPerQuarter, stop);
    runUntilDry();

    restartDevice (44100.0);
    EXPECT_EQ (engine.deviceRate, 44100.0);
    EXPECT_EQ (engine.takeTap.getRate(), 44100.0);
    pushBeat (stop, stop + 48000);
    run (480);

    EXPECT_EQ (engine.beatBuffer.cutOuts, 1);
    EXPECT_EQ (out (0, 0), beatSampleAt (stop, 0)) << "nothing to replay";
}

} // namespace
} // namespace ln::test
