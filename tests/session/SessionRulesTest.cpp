/*
 * Checks the session's rules as calculations, without a network, a sound device or a clock: codes,
 * rejoining, cushion and quality of the beat, notices, timing, peaks, track levels, tempo and
 * playback position. Some are plain functions tried over a table of cases. Others are small state
 * machines, and there the order of the calls is what is tested, since each step depends on what
 * the earlier ones left behind. Positions are in quarter notes, with 24 ticks to a quarter.
 */
#include "session/SessionCode.h"
#include "session/SessionRules.h"

#include <gtest/gtest.h>

TEST (SessionCode, TypedInputIsNormalised)
{
    struct Case
    {
        const char* typed;
        const char* normalised;
        bool valid;
    };
    // Normalising turns letters to upper case and drops what is outside the alphabet, without
    // cutting the length. So "ABCO-EF0H" shrinks to six characters, and a ninth character stays
    // and makes the code invalid.
    const Case cases[] = {
        { "abcd efgh", "ABCDEFGH", true },
        { "ABCD-EFGH", "ABCDEFGH", true },
        { "2345-6789", "23456789", true },
        { "ABCD-EFG", "ABCDEFG", false },      // seven characters
        { "ABCO-EF0H", "ABCEFH", false },      // O and 0 are not in the alphabet
        { "ILIL1111", "", false },
        { "ABCDEFGHJ", "ABCDEFGHJ", false },
    };
    for (const auto& c : cases)
    {
        const auto normalised = ln::normaliseSessionCode (c.typed);
        EXPECT_EQ (normalised, juce::String (c.normalised)) << c.typed;
        EXPECT_EQ (ln::isSessionCode (normalised), c.valid) << c.typed;
    }
    EXPECT_EQ (ln::displaySessionCode ("ABCDEFGH"), "ABCD-EFGH");
}

TEST (RejoinSchedule, FirstJoinOnFirstTickThenEveryFortyTicks)
{
    ln::RejoinSchedule schedule;
    schedule.startLive();
    std::vector<int> joins;
    // The loop ends at 121 so that the fourth join, 1 + 3 * 40, still falls inside it.
    for (int tick = 1; tick <= 121; ++tick)
        if (schedule.tickWhileDown())
            joins.push_back (tick);
    EXPECT_EQ (joins, (std::vector<int> { 1, 41, 81, 121 }));
}

TEST (BeatCushion, FollowsTheUdpRoundTrip)
{
    struct Case
    {
        bool overUdp;
        double rttMs, seconds;
    };
    // The values fit 0.04 s plus twice the round trip, held between 0.12 and 0.40: 100 ms gives
    // 0.04 + 0.20 = 0.24, and 30 ms gives 0.10, which is raised. The two cases without a usable
    // round trip take 0.25.
    const Case cases[] = {
        { true, 30.0, 0.12 },    // 0.10 raised to the floor
        { true, 100.0, 0.24 },
        { true, 250.0, 0.40 },   // 0.54 cut to the ceiling
        { true, 0.0, 0.25 },     // no round trip measured yet
        { false, 100.0, 0.25 },  // the beat comes over the relay
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ln::beatCushionSeconds (c.overUdp, c.rttMs), c.seconds, 1e-12) << c.rttMs;
}

namespace
{
// Feeds a quality control one evaluation a second; returns the evaluations (1-based) that asked for a change.
struct QualityRun
{
    ln::BeatQualityControl control;
    // Each entry is the evaluation's number and its answer: false asks for a lower quality, true
    // for a higher one.
    std::vector<std::pair<int, bool>> requests;
    int evaluation = 0;

    // Counts on across calls, so a test can run in stages and still read evaluation numbers from
    // the start. Both branches have to advance the count once.
    void run (int seconds, int received, int lost)
    {
        for (int i = 0; i < seconds; ++i)
            if (const auto better = control.evaluate (received, lost))
                requests.emplace_back (++evaluation, *better);
            else
                ++evaluation;
    }
};
} // namespace

TEST (BeatQualityControl, SustainedLossLowersOnceThenWaitsTenEvaluations)
{
    QualityRun q;
    // 9 lost beside 100 received counts as heavy loss. The first request comes at evaluation 10,
    // and 19 evaluations stop just short of the next one.
    q.run (19, 100, 9);
    EXPECT_EQ (q.requests, (std::vector<std::pair<int, bool>> { { 10, false } }));
    q.run (1, 100, 9);
    EXPECT_EQ (q.requests.back(), (std::pair<int, bool> { 20, false }));
    // The step goes up as the quality goes down, one for each request to lower it.
    EXPECT_EQ (q.control.step(), 2);
}

TEST (BeatQualityControl, CleanMinuteRaisesItAgain)
{
    QualityRun q;
    q.run (10, 100, 9);
    ASSERT_EQ (q.control.step(), 1);
    // Removes the request that lowered the quality, so what is found from here on belongs to the
    // recovery.
    q.requests.clear();
    q.run (59, 100, 2);   // the lossy seconds stay in the window for 4 more evaluations
    EXPECT_TRUE (q.requests.empty());
    // The clean minute starts only once the lossy seconds have left the window, which is why 59
    // evaluations bring nothing and the raise falls within these ten.
    q.run (10, 100, 2);
    ASSERT_EQ (q.requests.size(), 1u);
    EXPECT_TRUE (q.requests[0].second);
    EXPECT_EQ (q.control.step(), 0);
}

TEST (BeatQualityControl, TooFewPacketsNeverChangeIt)
{
    QualityRun q;
    // As many packets are lost as received, far heavier loss than the 9 in 100 that lowers the
    // quality above, yet so few packets are no basis for a change.
    q.run (100, 19, 19);   // 95 packets in the 5-second window
    EXPECT_TRUE (q.requests.empty());
}

TEST (BeatQualityControl, ANewSessionMayChangeAtOnce)
{
    ln::BeatQualityControl control;
    control.startSession();
    // The very first evaluation may ask for a change here, where a control without startSession
    // took ten in the test above.
    EXPECT_EQ (control.evaluate (100, 9), std::optional<bool> (false));
}

TEST (RelayErrorNotice, ReadsAsASentence)
{
    // The flag tells a final error from one that is retried, and only the retried one gets the
    // second sentence. The ellipsis is three bytes of UTF-8, which juce::String has to be told
    // through CharPointer_UTF8.
    EXPECT_EQ (ln::relayErrorNotice ("connection lost", false), juce::String (juce::CharPointer_UTF8 ("Connection lost. Reconnecting\xe2\x80\xa6")));
    EXPECT_EQ (ln::relayErrorNotice ("no such session", true), "No such session.");
}

TEST (TimingOutcome, ClapsAddTwentyMillisecondsAndAFailureNamesItsMode)
{
    struct Case
    {
        std::optional<int> measured;
        bool clapMode;
        std::optional<int> stored;
        const char* noticeStart;
    };
    // At 48 kHz, 20 ms are 960 samples: 100 + 960 = 1060 and -480 + 960 = 480. -2000 + 960 is
    // -1040, which is held at 0. Clicks are stored as measured.
    const Case cases[] = {
        { 256, false, 256, "" },
        { 100, true, 1060, "" },
        { -480, true, 480, "" },
        { -2000, true, 0, "" },
        { std::nullopt, false, std::nullopt, "The timing check couldn't hear the clicks." },
        { std::nullopt, true, std::nullopt, "The timing check couldn't hear your claps." },
    };
    for (const auto& c : cases)
    {
        const auto outcome = ln::timingOutcome (c.measured, c.clapMode, 48000.0);
        EXPECT_EQ (outcome.latencySamples, c.stored) << c.measured.value_or (-1);
        // The second half ties the two results together: the notice is empty exactly when a
        // latency is stored.
        EXPECT_TRUE (outcome.notice.startsWith (c.noticeStart) && (c.stored.has_value() == outcome.notice.isEmpty()));
    }
}

TEST (PeakMap, EachTickKeepsTheLargestMagnitudeOfItsSamples)
{
    // 12 samples a tick: quarter notes per sample = 1 / (24 * 12).
    std::vector<float> left (36, 0.1f), right (36, 0.0f);
    left[5] = -0.9f;    // tick 0
    right[20] = 0.7f;   // tick 1
    const float* channels[] = { left.data(), right.data() };
    // Tick 2 already holds 0.95, and the samples that fall on it reach 0.1, so the older, larger
    // value has to stay.
    ln::PeakMap map { { 2, 0.95f } };
    // Ticks 0, 1 and 2 take samples 0 to 11, 12 to 23 and 24 to 35. Sample 5 is negative and on
    // the left, sample 20 on the right, so both sign and channel are covered.
    ln::addToPeakMap (map, channels, 2, 36, 0.0, 1.0 / (24.0 * 12.0));
    EXPECT_EQ (map, (ln::PeakMap { { 0, 0.9f }, { 1, 0.7f }, { 2, 0.95f } }));
}

TEST (PeakMap, StartsAtThePiecePosition)
{
    std::vector<float> samples (10, 0.5f);
    const float* channels[] = { samples.data() };
    ln::PeakMap map;
    // Position 4.0 is tick 4 * 24 = 96, and the ten samples cover 0.01 quarter notes, too little
    // to reach tick 97.
    ln::addToPeakMap (map, channels, 1, 10, 4.0, 0.001);
    EXPECT_EQ (map, (ln::PeakMap { { 96, 0.5f } }));
}

namespace
{
ln::wire::TracksState playingAt (double position, bool playing = true)
{
    ln::wire::TracksState state;
    state.playing = playing;
    state.position = position;
    state.tracks = { { 1, "Drums", 0, false, false, 0.5f }, { 2, "Bass", 0, false, false, 0.25f } };
    return state;
}
} // namespace

TEST (TrackLevelHistory, TracesLevelsOverThePassedQuarterNotes)
{
    ln::TrackLevelHistory history;
    history.update (playingAt (1.0));
    history.update (playingAt (1.5));
    // From 1.0 to 1.5 are ticks 24 to 36, both included: 13 entries. Those between the two updates
    // are filled in, as tick 30 shows.
    EXPECT_EQ (history.levels().at ("Drums").size(), 13u);   // ticks 24 … 36
    EXPECT_EQ (history.levels().at ("Bass").at (30), 0.25f);

    // From 1.5 to 4.0 is 2.5 quarter notes. Tick 60 lies in the gap and stays empty; tick 96 is
    // the new position itself.
    history.update (playingAt (4.0));   // a jump of 2 or more starts afresh
    EXPECT_EQ (history.levels().at ("Drums").count (60), 0u);
    EXPECT_EQ (history.levels().at ("Drums").count (96), 1u);

    history.update (playingAt (4.5, false));
    // A stop leaves -1, which is no position on the timeline, so the stretch until the next play
    // isn't filled in.
    EXPECT_EQ (history.lastPosition(), -1.0);
}

TEST (TransportRequest, PendsForTheBeatDelayAndSixSeconds)
{
    // The beat delay of 0.25 s counts as 270 ms, 20 more than its length, which makes 7270 in all.
    EXPECT_DOUBLE_EQ (ln::transportRequestDeadlineMs (1000.0, 0.25), 1000.0 + 270.0 + 6000.0);
}

namespace
{
// A hundredth of a second of audio that is silent but for one sample of 0.5, so that the peak map
// has something to show.
ln::Piece beatPiece (double startPpq, double bpm, int numerator)
{
    ln::Piece piece;
    piece.startPpq = startPpq;
    piece.bpm = bpm;
    piece.numerator = numerator;
    piece.denominator = 4;
    piece.sampleRate = 48000.0;
    piece.audio.setSize (2, 480);
    piece.audio.clear();
    piece.audio.setSample (0, 10, 0.5f);
    return piece;
}
} // namespace

TEST (MainMix, knowsNoTempoUntilTheBeatTellsIt)
{
    ln::MainMix mix;
    EXPECT_EQ (mix.bpm(), 0.0);
    // Before a beat is known, the bar counts as four quarter notes; three quarters from the piece
    // then make it 3.0.
    EXPECT_EQ (mix.barLengthPpq(), 4.0);

    mix.add (beatPiece (8.0, 90.0, 3));
    EXPECT_EQ (mix.bpm(), 90.0);
    EXPECT_EQ (mix.barLengthPpq(), 3.0);
    EXPECT_EQ (mix.changes(), 1);
    EXPECT_FALSE (mix.peaks().empty());

    mix.clearPeaks();   // a new cloud beat redraws; the tempo stays until its pieces come
    EXPECT_TRUE (mix.peaks().empty());
    EXPECT_EQ (mix.bpm(), 90.0);
}

TEST (PlaybackStart, isTheFirstBeatHeardAfterAStop)
{
    ln::PlaybackStart start;
    start.beatFrom (32.0);   // the producer started at bar 9; the cushion fills before playback
    start.beatFrom (32.5);
    start.tick (false, 0.0);
    // Playback is first noticed at 32.1, but the position given is the 32.0 remembered from the
    // first piece. Ticks while stopped must not forget it.
    start.tick (true, 32.1);
    EXPECT_EQ (start.position(), 32.0);

    start.beatFrom (40.0);   // pieces while playing change nothing
    start.tick (true, 40.2);
    EXPECT_EQ (start.position(), 32.0);

    // A stop makes room for a new start, so the next piece, at 8.0, is taken although it lies
    // earlier in the song.
    start.tick (false, 41.0);
    start.beatFrom (8.0);
    start.tick (true, 8.1);
    EXPECT_EQ (start.position(), 8.0);

    start.tick (false, 9.0);   // no beat seen: where the engine is when it plays
    start.tick (true, 12.5);
    EXPECT_EQ (start.position(), 12.5);
}
