#pragma once

#include "common/CloudTake.h"
#include "engine/PeakMap.h"
#include "ui/ViewEnums.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace ln
{
// One of the producer's tracks as the lanes show it.
struct TrackInfo
{
    int id = 0;
    juce::String name;
    juce::uint32 colour = 0;   // RGB, drawn opaque
    bool muted = false;
};

// One pass of a take, as its lane shows it.
struct TakeEntry
{
    struct Span
    {
        double start = 0.0, end = 0.0;   // quarter notes
    };

    int takeNumber = 0;
    int passNumber = 0;
    PeakMap peaks;
    std::vector<Span> spans;
    float referenceLevel = 1.0f;
};

// Everything the main view shows: rebuilt by the controller on every tick and copied whole into the view.
struct ViewState
{
    bool inSession = false;
    bool connecting = false;
    bool cloudSession = false;
    int cloudTakesSending = 0;
    SongSheetMode songSheetMode = SongSheetMode::closed;
    juce::String songName;
    juce::String songSheetText;
    juce::String suggestedSongName;
    juce::StringArray songs;
    juce::String micName, headphonesName, timingText;
    juce::String notice;
    juce::String inviteFrom;
    bool bluetooth = false;
    bool timingRunning = false, timingFailed = false;
    int timingClicksHeard = 0;
    AccountState accountState = AccountState::signedOut;
    juce::String email, plan, signInError;
    juce::int64 cloudUsedBytes = 0, cloudQuotaBytes = 0;
    int backupTotal = -1, backupDone = 0;
    bool backingUp = false, cloudFull = false, cloudUnreachable = false;
    int cloudListState = 0;   // 0 loading, 1 unreachable, 2 loaded
    std::vector<CloudTake> cloudTakes;   // in the order the service gave them
    juce::String cloudPlaying, cloudLoading;
    double cloudPlaySeconds = 0.0;
    juce::StringArray downloading, deleting;
    juce::String cloudError;
    bool playing = false;
    bool takeOn = false;
    bool muted = false;
    int takeNumber = 0;
    int takesSent = 0;
    double recordSeconds = 0.0;
    double bpm = 0.0;
    double currentPpq = 0.0, startPpq = 0.0;
    int numerator = 4, denominator = 4;
    int startBar = 1;
    bool canControlPlayback = false;
    bool waitingForDaw = false;
    bool metronomeOn = true, countInOn = true;
    bool countingIn = false;
    bool requestedPlaying = false;
    double loopStartPpq = 0.0, loopLengthPpq = 0.0;
    bool producerPresent = false;
    bool muteAllowed = false;
    float myLevel = 0.0f, producerLevel = 0.0f;
    juce::String latencyText;
    juce::String voiceLine;
    int connectionWeakness = 0;
    int piecesToGo = 0;
    double secondsLate = 0.0;
    bool beatSkipped = false;
    juce::String callNotice;
    bool takesUncompressed = false;
    bool onCall = false, theyHearYou = false;
    juce::String producerName;
    juce::String version;
    juce::String webHost;   // the web service's host name, for the takes sheet's manage link

    // The song view's inputs.
    bool hasMainMixPeaks = false;
    PeakMap mainMixPeaks;
    std::vector<TakeEntry> takes;
    std::vector<TrackInfo> tracks;
    int listenTakeIndex = -1;
    double listenPpq = -1.0;
    std::map<juce::String, PeakMap> trackPeaks;
    float metronomeLevel = 0.45f;   // the metronome slider, 0..1
};
} // namespace ln
