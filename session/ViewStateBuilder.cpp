/*
 * Turns one snapshot of inputs into the state the window draws. Each fill function copies or
 * derives one area of the view, and nothing is remembered from one build to the next. The order
 * matters in places, because some later values are worked out from fields already filled in, such
 * as the cloud flag that the voice line reads.
 */
#include "session/ViewStateBuilder.h"

#include "app/AppInfo.h"
#include "ui/ViewValues.h"

namespace ln
{
namespace
{
    bool producerKnownStopped (const ViewInputs& in)
    {
        // Without a valid track state the producer isn't known to have stopped, so a stalled beat
        // then counts as skipped. In a cloud session it never does.
        return in.mode == SessionMode::cloud || (in.tracks.valid && ! in.tracks.playing);
    }

    bool beatSkipped (const ViewInputs& in) { return in.beatStalled && ! producerKnownStopped (in); }

    void fillSession (ViewState& s, const ViewInputs& in)
    {
        s.inSession = inSession (in.mode);
        s.connecting = in.mode == SessionMode::loading;
        s.cloudSession = in.mode == SessionMode::cloud;
        s.inviteFrom = in.inviteFrom;
        s.version = appInfo::version;
        s.notice = values::notice ({ in.sessionNotice, in.audioNotice, in.timingNotice, in.takeNotice, in.beatNotice });
    }

    void fillAccount (ViewState& s, const ViewInputs& in)
    {
        s.accountState = values::accountState (in.signingIn, in.deviceCodeHeld, in.signedIn, in.plan);
        s.signInError = in.signInError;
        s.email = in.email;
        s.plan = in.plan;
        s.cloudUsedBytes = in.cloudUsedBytes;
        s.cloudQuotaBytes = in.cloudQuotaBytes;
    }

    void fillDevices (ViewState& s, const ViewInputs& in)
    {
        s.micName = in.micName;
        s.headphonesName = in.headphonesName;
        s.bluetooth = values::bluetooth (in.headphonesName, in.micName);
        s.latencyText = values::latencyText (in.latencySamples, in.deviceRate);
        // Builds on the latency text set just above, so the two lines must keep this order.
        s.timingText = values::timingText (s.latencyText, in.timingRunning, in.latencyMeasured);
        s.timingRunning = in.timingRunning;
        s.timingFailed = in.timingFailed;
        s.timingClicksHeard = in.timingClicksHeard;
    }

    void fillControls (ViewState& s, const ViewInputs& in)
    {
        s.metronomeOn = in.metronomeOn;
        s.countInOn = in.countInOn;
        s.metronomeLevel = in.metronomeLevel;
        s.takesUncompressed = in.takesUncompressed;
    }

    void fillBeat (ViewState& s, const ViewInputs& in)
    {
        s.beatSkipped = beatSkipped (in);
        // A skipped beat still shows as playing, so a stall in the stream doesn't look like a stop
        // by the producer.
        s.playing = beatShownPlaying (in);
        s.countingIn = in.countingIn;
        s.connectionWeakness = values::connectionWeakness (in.cushionLevel);
        s.secondsLate = values::secondsLate (in.cushionSeconds);
        s.bpm = in.bpm;
        s.numerator = in.numerator;
        s.denominator = in.denominator;
        s.currentPpq = in.currentPpq;
        s.startBar = in.startBar;
        // The current position is passed on only when the next play resumes from it; otherwise the
        // start bar is there to go by. The playing flag used below must already be set.
        const auto kept = in.resumes ? std::optional<double> (in.currentPpq) : std::nullopt;
        s.startPpq = values::startPpq (s.playing, in.playbackStartPpq, kept, in.startBar, in.numerator, in.denominator);
    }

    void fillProducer (ViewState& s, const ViewInputs& in)
    {
        const bool live = in.mode == SessionMode::live;
        s.producerName = in.producerName;
        s.producerPresent = live && in.producerPresent;
        // A cloud session needs no permission. A live one needs the producer's leave and a valid
        // track state.
        s.canControlPlayback = in.mode == SessionMode::cloud || (live && in.transportAllowed && in.tracks.valid);
        s.waitingForDaw = live && in.requestPending;
        s.requestedPlaying = in.requestedPlaying;
        // Outside a live session the loop, the mute permission and the track list keep the
        // defaults of a new ViewState, even if the inputs still hold values from a producer.
        if (! live)
            return;
        s.loopStartPpq = in.loopStart;
        // The view takes a start and a length: a loop from 8 to 24 becomes 8 and 16.
        s.loopLengthPpq = in.loopEnd - in.loopStart;
        s.muteAllowed = in.tracks.muteAllowed;
        for (const auto& track : in.tracks.tracks)
            s.tracks.push_back ({ track.id, track.name, track.colour, track.muted });
    }

    void fillTake (ViewState& s, const ViewInputs& in)
    {
        s.takeOn = in.takeOn;
        // A take that is ending keeps its number on show: while take 3 finishes, the view says 3,
        // and only afterwards the next number.
        s.takeNumber = in.takeOn || in.takeEnding ? in.takeNumber : in.nextTakeNumber;
        s.takesSent = in.takesSent;
        s.piecesToGo = in.piecesToGo;
        s.cloudTakesSending = in.cloudTakesSending;
        // Shown as 0 between takes, whatever length the input still carries.
        s.recordSeconds = in.takeOn ? in.recordSeconds : 0.0;
    }

    void fillCall (ViewState& s, const ViewInputs& in)
    {
        s.muted = in.muted;
        s.onCall = values::onCall (in.voiceState, in.producerInRoom);
        s.theyHearYou = values::theyHearYou (in.voiceState, in.producerInRoom, in.takeOn, in.piecesToGo, in.muted);
        // The values are matched by position, so their order must follow the fields of the type
        // that voiceLine() takes. The cloud flag comes from the view state and is set by
        // fillSession().
        s.voiceLine = values::voiceLine ({ s.cloudSession, in.takeOn, in.piecesToGo, in.lastAudibleMusicMs, in.nowMs,
                                           in.voiceState, in.producerInRoom, in.muted, in.producerName });
    }
} // namespace

// Public so that other code can apply the same rule for a playing beat as the view does.
bool beatShownPlaying (const ViewInputs& in) { return in.beatPlaying || beatSkipped (in); }

ViewState buildViewState (const ViewInputs& in)
{
    ViewState s;
    // Has to run before fillCall(), which reads the cloud flag set here.
    fillSession (s, in);
    fillAccount (s, in);
    fillDevices (s, in);
    fillControls (s, in);
    fillBeat (s, in);
    fillProducer (s, in);
    fillTake (s, in);
    fillCall (s, in);
    return s;
}
} // namespace ln
