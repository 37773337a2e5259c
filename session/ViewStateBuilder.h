#pragma once

#include "relay/BinaryMessages.h"
#include "session/CloudSession.h"
#include "ui/ViewState.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace ln
{
// What the controller knows on a tick, read from its parts, for the view state to be derived from.
struct ViewInputs
{
    SessionMode mode = SessionMode::idle;
    juce::String inviteFrom;

    bool signedIn = false, signingIn = false, deviceCodeHeld = false;
    juce::String signInError, email, plan;
    juce::int64 cloudUsedBytes = 0, cloudQuotaBytes = 0;

    juce::String micName, headphonesName;
    int latencySamples = 0;
    double deviceRate = 48000.0;
    bool latencyMeasured = false;
    bool timingRunning = false, timingFailed = false;
    int timingClicksHeard = 0;

    bool metronomeOn = true, countInOn = true;
    float metronomeLevel = 0.45f;
    bool takesUncompressed = false;
    bool countingIn = false;

    bool beatStalled = false, beatPlaying = false;
    int cushionLevel = 0;
    double cushionSeconds = 0.25;
    double bpm = 0.0;
    int numerator = 4, denominator = 4;
    double currentPpq = 0.0, playbackStartPpq = 0.0;

    // The producer as the live session knows it; a cloud session's name comes from its booth.
    bool producerPresent = false;
    juce::String producerName;
    bool transportAllowed = false;
    wire::TracksState tracks;
    double loopStart = 0.0, loopEnd = 0.0;

    int startBar = 1;
    bool resumes = false;          // the next play goes on from where playback stopped
    bool requestPending = false;   // a play or stop waits for the producer's transport
    bool requestedPlaying = false;

    bool takeOn = false, takeEnding = false;
    int takeNumber = 0, nextTakeNumber = 1;
    int takesSent = 0, piecesToGo = 0, cloudTakesSending = 0;
    double recordSeconds = 0.0;

    juce::String sessionNotice, audioNotice, timingNotice, takeNotice, beatNotice;

    // The voice call.
    int voiceState = 0;   // 0 idle, 1 connecting, 2 connected, 3 failed
    bool producerInRoom = false;
    bool muted = false;
    std::optional<double> lastAudibleMusicMs;
    double nowMs = 0.0;
};

// The beat counts as playing while it plays or while it stalls with the producer's transport running.
bool beatShownPlaying (const ViewInputs& in);

// Every value of the view state that follows from the inputs. The song view's lists (peaks, takes,
// tracks' levels) and the song sheet's values are the controller's to add.
ViewState buildViewState (const ViewInputs& in);
} // namespace ln
