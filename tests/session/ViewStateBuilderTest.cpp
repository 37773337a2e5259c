/*
 * Checks how raw session inputs turn into what the screens show, one rule at a time. Every row
 * starts from the same live session, edits a few inputs, builds the view state and checks the
 * result, so a row spells out just what differs from that session. The current time is an input as
 * well, so rows share no state and depend on neither a clock nor their order.
 */
#include "session/ViewStateBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using ln::SessionMode;
using ln::ViewInputs;
using ln::ViewState;

// A live session with the producer there, allowed to steer, its transport running, in 4/4.
ViewInputs liveSession()
{
    // Some rows check these values without changing them, such as the loop and the muted track, so
    // a change here must be carried into their expectations.
    ViewInputs in;
    in.mode = SessionMode::live;
    in.producerPresent = true;
    in.producerName = "Ana";
    in.transportAllowed = true;
    in.tracks.valid = true;
    in.tracks.muteAllowed = true;
    in.tracks.playing = true;
    // The fourth value is the mute: the row on tracks and muting expects Drums to come out muted.
    in.tracks.tracks = { { 3, "Drums", 0x112233, true, false, 0.5f } };
    in.loopStart = 16.0;
    in.loopEnd = 32.0;
    return in;
}

// given edits the inputs in place before the build, and check sees only the built result.
struct Derived
{
    const char* name;
    std::function<void (ViewInputs&)> given;
    std::function<void (const ViewState&)> check;
};

// Prints a failing row by its name, as its two functions have no readable form.
void PrintTo (const Derived& c, std::ostream* os) { *os << c.name; }

class ViewStateBuilder : public testing::TestWithParam<Derived>
{
};

TEST_P (ViewStateBuilder, derives)
{
    auto in = liveSession();
    GetParam().given (in);
    GetParam().check (ln::buildViewState (in));
}

const Derived derivedValues[] = {
    { "modesGiveTheSessionFlags", [] (ViewInputs& in) { in.mode = SessionMode::loading; },
      [] (const ViewState& s) { EXPECT_TRUE (s.connecting && ! s.inSession && ! s.cloudSession); } },
    { "aCloudSessionIsInSession", [] (ViewInputs& in) { in.mode = SessionMode::cloud; },
      [] (const ViewState& s) { EXPECT_TRUE (s.inSession && s.cloudSession && ! s.connecting); } },
    { "tempoIsZeroUntilTheBeatSaysIt", [] (ViewInputs&) {}, [] (const ViewState& s) { EXPECT_EQ (s.bpm, 0.0); } },
    { "theFirstNonEmptyNoticeWins",
      [] (ViewInputs& in) {
          // Both notices are set on purpose: the timing one comes before the take's.
          in.timingNotice = "timing";
          in.takeNotice = "take";
      },
      [] (const ViewState& s) { EXPECT_EQ (s.notice, "timing"); } },
    { "aStalledBeatIsSkippedAndPlays", [] (ViewInputs& in) { in.beatStalled = true; },
      [] (const ViewState& s) { EXPECT_TRUE (s.beatSkipped && s.playing); } },
    { "aStallWhileTheProducerStoppedIsNoSkip",
      [] (ViewInputs& in) {
          // A stall counts as a skip just while the producer's transport runs; once it has
          // stopped, silence is expected.
          in.beatStalled = true;
          in.tracks.playing = false;
      },
      [] (const ViewState& s) { EXPECT_FALSE (s.beatSkipped || s.playing); } },
    { "aCloudBeatNeverSkips",
      [] (ViewInputs& in) {
          in.mode = SessionMode::cloud;
          // Drops the live session's track state, so the stall is judged without a producer's
          // transport.
          in.tracks = {};
          in.beatStalled = true;
      },
      [] (const ViewState& s) { EXPECT_FALSE (s.beatSkipped); } },
    { "playingShowsWherePlaybackStarted",
      [] (ViewInputs& in) {
          in.beatPlaying = true;
          // While the beat plays, the start shown is where playback began, 32, and not the moving
          // position, 37.5.
          in.playbackStartPpq = 32.0;
          in.currentPpq = 37.5;
      },
      [] (const ViewState& s) { EXPECT_EQ (s.startPpq, 32.0); } },
    { "stoppedShowsTheChosenBar",
      [] (ViewInputs& in) {
          in.startBar = 3;
          // A 3/4 bar has three quarter notes, so bar 3 starts at (3 - 1) * 3 = 6. The position 40
          // is ignored, as nothing plays or resumes.
          in.numerator = 3;
          in.currentPpq = 40.0;
      },
      [] (const ViewState& s) { EXPECT_EQ (s.startPpq, 6.0); } },
    { "pausedShowsWhereTheNextPlayResumes",
      [] (ViewInputs& in) {
          in.startBar = 3;
          // Resuming overrides the chosen bar: bar 3 in 4/4 would give 8, yet the position 40 is
          // shown.
          in.resumes = true;
          in.currentPpq = 40.0;
      },
      [] (const ViewState& s) { EXPECT_EQ (s.startPpq, 40.0); } },
    { "thePendingRequestShowsInALiveSession",
      [] (ViewInputs& in) {
          // The two flags are separate: one says that an answer is awaited, the other which state
          // was asked for.
          in.requestPending = true;
          in.requestedPlaying = true;
      },
      [] (const ViewState& s) { EXPECT_TRUE (s.waitingForDaw && s.requestedPlaying); } },
    { "playbackIsSteeredOnlyWithTheProducersLeave", [] (ViewInputs& in) { in.transportAllowed = false; },
      [] (const ViewState& s) { EXPECT_FALSE (s.canControlPlayback); } },
    { "orWithoutItsTrackState", [] (ViewInputs& in) { in.tracks.valid = false; },
      [] (const ViewState& s) { EXPECT_FALSE (s.canControlPlayback); } },
    { "aCloudSessionSteersItsOwnBeat",
      [] (ViewInputs& in) {
          in = {};
          // The mode is the only input set, so control over playback can't come from the
          // producer's permission or track state here.
          in.mode = SessionMode::cloud;
      },
      [] (const ViewState& s) { EXPECT_TRUE (s.canControlPlayback && ! s.waitingForDaw && ! s.producerPresent); } },
    { "theProducersLoopTracksAndMuting", [] (ViewInputs&) {},
      [] (const ViewState& s) {
          EXPECT_EQ (s.loopStartPpq, 16.0);
          // The length is the end minus the start: 32 - 16 = 16.
          EXPECT_EQ (s.loopLengthPpq, 16.0);
          EXPECT_TRUE (s.muteAllowed && s.producerPresent);
          // Stops this check if the count is wrong, because the lines after it index the first
          // track.
          ASSERT_EQ (s.tracks.size(), 1u);
          EXPECT_EQ (s.tracks[0].name, "Drums");
          EXPECT_TRUE (s.tracks[0].muted);
      } },
    { "aLiveSessionsProducerLeavesNoTraceOutsideIt", [] (ViewInputs& in) { in.mode = SessionMode::idle; },
      [] (const ViewState& s) { EXPECT_TRUE (s.tracks.empty() && s.loopLengthPpq == 0.0 && ! s.producerPresent); } },
    { "theTakeClockRunsWhileATakeIsOn",
      [] (ViewInputs& in) {
          in.takeOn = true;
          in.takeNumber = 7;
          in.nextTakeNumber = 9;
          // With a take on, its own number 7 wins over the next one, 9, and the seconds pass
          // through unrounded.
          in.recordSeconds = 67.9;
      },
      [] (const ViewState& s) {
          EXPECT_EQ (s.recordSeconds, 67.9);
          EXPECT_EQ (s.takeNumber, 7);
      } },
    { "betweenTakesTheClockRestsAndTheNextNumberShows",
      [] (ViewInputs& in) {
          in.takeNumber = 7;
          in.nextTakeNumber = 8;
          // A time left over from the last take. With no take on, it must show as 0 while the
          // number moves on to 8.
          in.recordSeconds = 67.9;
      },
      [] (const ViewState& s) {
          EXPECT_EQ (s.recordSeconds, 0.0);
          EXPECT_EQ (s.takeNumber, 8);
      } },
    { "anEndingTakeKeepsItsNumber",
      [] (ViewInputs& in) {
          // The take is no longer on but hasn't finished either, so the number must not jump to 8
          // yet.
          in.takeEnding = true;
          in.takeNumber = 7;
          in.nextTakeNumber = 8;
      },
      [] (const ViewState& s) { EXPECT_EQ (s.takeNumber, 7); } },
    { "piecesStillToSendHoldTheVoiceChat", [] (ViewInputs& in) { in.piecesToGo = 3; },
      [] (const ViewState& s) { EXPECT_EQ (s.voiceLine, "Sending your take. Voice chat resumes after."); } },
    { "butNotWhileTheTakeStillRecords",
      [] (ViewInputs& in) {
          in.piecesToGo = 3;
          // Pieces can be waiting during a take too, so a running take has to rule the sending
          // message out. The row checks that this text is absent, not what stands in its place.
          in.takeOn = true;
      },
      [] (const ViewState& s) { EXPECT_NE (s.voiceLine, "Sending your take. Voice chat resumes after."); } },
    { "theProducerInTheRoomHearsTheArtist",
      [] (ViewInputs& in) {
          // State 2 alone means a joined room; being on a call also needs the producer in it, as
          // the row without them shows.
          in.voiceState = 2;
          in.producerInRoom = true;
      },
      [] (const ViewState& s) {
          EXPECT_TRUE (s.onCall && s.theyHearYou);
          EXPECT_EQ (s.voiceLine, "On a call with Ana. They hear you.");
      } },
    { "aTakeKeepsTheCallButClosesTheMicrophone",
      [] (ViewInputs& in) {
          in.voiceState = 2;
          in.producerInRoom = true;
          // Recording closes the microphone to the call without ending the call, so the two flags
          // part here.
          in.takeOn = true;
      },
      [] (const ViewState& s) { EXPECT_TRUE (s.onCall && ! s.theyHearYou); } },
    { "theArtistMutedOnACall",
      [] (ViewInputs& in) {
          in.voiceState = 2;
          in.producerInRoom = true;
          // A mute changes the line as well as the flag, but the artist still counts as being on
          // the call.
          in.muted = true;
      },
      [] (const ViewState& s) {
          EXPECT_TRUE (s.muted && s.onCall && ! s.theyHearYou);
          EXPECT_EQ (s.voiceLine, "You're muted. The producer can't hear you.");
      } },
    { "theRoomWithoutTheProducer",
      [] (ViewInputs& in) { in.voiceState = 2; },
      [] (const ViewState& s) {
          EXPECT_FALSE (s.onCall);
          EXPECT_EQ (s.voiceLine, "Voice chat is on. Waiting for the producer.");
      } },
    { "theProducersMusicHeardWithinASecondAndAHalf",
      [] (ViewInputs& in) {
          in.voiceState = 2;
          in.producerInRoom = true;
          in.lastAudibleMusicMs = 1000.0;
          // 2500 - 1000 = 1500 ms is exactly the limit and still counts. The music line also wins
          // over the ordinary call line that the same room state would give.
          in.nowMs = 2500.0;
      },
      [] (const ViewState& s) { EXPECT_EQ (s.voiceLine, "The producer is playing live. You can talk over it."); } },
    { "aFailedRoomSaysSo", [] (ViewInputs& in) { in.voiceState = 3; },
      [] (const ViewState& s) {
          EXPECT_FALSE (s.onCall);
          EXPECT_EQ (s.voiceLine, "Voice chat isn't working right now. It keeps trying; use a phone call meanwhile.");
      } },
    { "theControlsFollowTheEngine",
      [] (ViewInputs& in) {
          in.countInOn = false;
          in.metronomeOn = false;
          in.metronomeLevel = 0.2f;
          in.takesUncompressed = true;
      },
      [] (const ViewState& s) {
          EXPECT_FALSE (s.countInOn || s.metronomeOn);
          // The level is passed on without conversion, so comparing the floats exactly is sound.
          EXPECT_EQ (s.metronomeLevel, 0.2f);
          EXPECT_TRUE (s.takesUncompressed);
      } },
    { "aWeakConnectionSaysHowLate", [] (ViewInputs& in) {
          // Level 3 shows as weakness 2, and the lateness is the cushion plus 0.02 s: 2.0 + 0.02 =
          // 2.02.
          in.cushionLevel = 3;
          in.cushionSeconds = 2.0;
      },
      [] (const ViewState& s) {
          EXPECT_EQ (s.connectionWeakness, 2);
          EXPECT_DOUBLE_EQ (s.secondsLate, 2.02);
      } },
    { "bluetoothAndTheDelayMeasuredHere",
      [] (ViewInputs& in) {
          // The name is the only input set here that can tell that the headphones are wireless.
          in.headphonesName = "Mia's AirPods";
          // 480 samples at 48000 a second are 0.01 s, shown as 10.0 ms; the rate is the inputs'
          // default.
          in.latencySamples = 480;
          in.latencyMeasured = true;
      },
      [] (const ViewState& s) {
          EXPECT_TRUE (s.bluetooth);
          EXPECT_EQ (s.latencyText, "10.0 ms");
          EXPECT_TRUE (s.timingText.endsWith ("checked"));
      } },
    { "aRunningTimingCheckIsTestingAndShowsItsProgress",
      [] (ViewInputs& in) {
          in.latencyMeasured = true;
          // A running check wins over an earlier measurement: with both set, the text ends in
          // "testing..." and not in "checked".
          in.timingRunning = true;
          in.timingClicksHeard = 3;
      },
      [] (const ViewState& s) {
          EXPECT_TRUE (s.timingText.endsWith ("testing..."));
          EXPECT_TRUE (s.timingRunning && ! s.timingFailed);
          EXPECT_EQ (s.timingClicksHeard, 3);
      } },
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P (Values, ViewStateBuilder, testing::ValuesIn (derivedValues),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
