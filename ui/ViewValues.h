#pragma once

#include "ui/ViewEnums.h"

#include <juce_core/juce_core.h>

#include <optional>

// Values the controller works out for the view state on every tick, as plain functions of what it knows.
namespace ln::values
{
// The voice room's states, as the room reports them.
enum VoiceRoom : int
{
    voiceIdle = 0,
    voiceConnecting = 1,
    voiceConnected = 2,
    voiceFailed = 3
};

// "12.3 ms": the round trip applied to takes.
juce::String latencyText (int latencySamples, double sampleRate);

// The "Timing" row: the latency text and where the number comes from.
juce::String timingText (const juce::String& latencyText, bool measuring, bool measuredOnThisDevice);

bool bluetooth (const juce::String& outputDeviceName, const juce::String& inputDeviceName);

// 0 good, 1 or 2 weak, 3 very weak, from the beat buffer's cushion level 0 to 4.
int connectionWeakness (int cushionLevel);

// How late the beat plays, from the cushion the beat buffer keeps at its current level.
double secondsLate (double cushionSeconds);

bool onCall (int voiceRoom, bool producerInRoom);
bool theyHearYou (int voiceRoom, bool producerInRoom, bool takeOn, int piecesToGo, bool muted);

// A sample of the producer's "music" track louder than this counts as the producer playing live.
constexpr float audibleMusicLevel = 0.0003f;

struct VoiceLineInputs
{
    bool cloudSession = false;
    bool takeOn = false;
    int piecesToGo = 0;
    std::optional<double> lastAudibleMusicMs;   // when the producer's "music" track last carried sound
    double nowMs = 0.0;
    int voiceRoom = voiceIdle;
    bool producerInRoom = false;
    bool muted = false;
    juce::String producerName;
};

juce::String voiceLine (const VoiceLineInputs&);

AccountState accountState (bool signInInProgress, bool deviceCodeHeld, bool signedIn, const juce::String& plan);

// The first message that is set, in the order given.
juce::String notice (std::initializer_list<juce::String> slots);

// Where the band and the transport line say playback starts.
double startPpq (bool playing, double playbackStartPpq, std::optional<double> keptPpq, int startBar, int numerator,
                 int denominator);

// A voice meter that falls back slowly: each tick shows the louder of the decayed level and the new peak.
class MeterLevel
{
public:
    float tick (float peakSinceLastTick);
    float level() const { return shown; }
    void reset() { shown = 0.0f; }

private:
    float shown = 0.0f;
};

// The one notice a session gets when the call with the producer first connects, shown for 15 seconds.
class CallNotice
{
public:
    static constexpr double shownMs = 15000.0;

    // Returns the notice to show now.
    juce::String tick (bool onCall, const juce::String& producerName, double nowMs);
    void newSession();

private:
    bool given = false;
    juce::String text;
    double until = 0.0;
};
} // namespace ln::values
