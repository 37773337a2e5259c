/*
 * Turns raw session facts into the texts, flags and levels the view shows. The free functions keep
 * no state, and where several conditions hold at once, the order of their early returns decides
 * which one wins. MeterLevel and CallNotice do remember something between ticks: the meter falls a
 * step per call, and the notice compares the caller's clock with a stored deadline.
 */
#include "ui/ViewValues.h"

#include "ui/StatusTexts.h"

namespace ln::values
{
namespace
{
    juce::String estimateSuffix()
    {
#if JUCE_WINDOWS
        return juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 Windows estimate"));
#elif JUCE_MAC
        return juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 macOS estimate"));
#else
        return juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 Linux estimate"));
#endif
    }

    // Silence of up to 1.5 s still counts as playing, so short rests don't make the line switch
    // back and forth.
    constexpr double liveMusicWindowMs = 1500.0;

    bool producerPlaysLive (const VoiceLineInputs& in)
    {
        // An empty value means no music was heard, and the check must come before the dereference.
        // Both times have to come from the same clock.
        return in.lastAudibleMusicMs && in.nowMs - *in.lastAudibleMusicMs <= liveMusicWindowMs;
    }
} // namespace

juce::String latencyText (int latencySamples, double sampleRate)
{
    // The double factor keeps the division fractional: 500 samples at 48000 Hz come to about 10.4
    // ms. The rate must be above zero.
    return status::oneDecimal (latencySamples * 1000.0 / sampleRate) + " ms";
}

juce::String timingText (const juce::String& latency, bool measuring, bool measuredOnThisDevice)
{
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    // A running measurement hides where the old number came from.
    if (measuring)
        return latency + dot + "testing...";
    return latency + (measuredOnThisDevice ? dot + "checked" : estimateSuffix());
}

bool bluetooth (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    // One matching device is enough, input or output. The match is case-sensitive: "My Buds"
    // counts, "earbuds" doesn't.
    for (const auto* hint : { "AirPods", "Bluetooth", "Beats", "Buds" })
        if (outputDeviceName.contains (hint) || inputDeviceName.contains (hint))
            return true;
    return false;
}

int connectionWeakness (int cushionLevel)
{
    if (cushionLevel <= 0)
        return 0;
    if (cushionLevel <= 2)
        return 1;
    return cushionLevel == 3 ? 2 : 3;
}

// Adds a fixed 20 ms: a cushion of 0.10 s gives 0.12 s.
double secondsLate (double cushionSeconds) { return cushionSeconds + 0.02; }

bool onCall (int voiceRoom, bool producerInRoom) { return voiceRoom == voiceConnected && producerInRoom; }

// Being on a call isn't enough: a running take, a single piece still to go or the mute each make
// it false.
bool theyHearYou (int voiceRoom, bool producerInRoom, bool takeOn, int piecesToGo, bool muted)
{
    return onCall (voiceRoom, producerInRoom) && ! takeOn && piecesToGo <= 0 && ! muted;
}

juce::String voiceLine (const VoiceLineInputs& in)
{
    const auto dest = status::destination (in.producerName);
    // Comes first because the voice room's state doesn't matter to the line in a cloud session.
    if (in.cloudSession)
        return "Each take goes to " + dest + " when you stop it.";
    // One or two remaining pieces fall through, so a short tail doesn't replace the call's status.
    if (! in.takeOn && in.piecesToGo >= 3)
        return "Sending your take. Voice chat resumes after.";
    if (producerPlaysLive (in))
        return "The producer is playing live. You can talk over it.";
    if (in.voiceRoom == voiceConnected && in.producerInRoom)
        return in.muted ? juce::String ("You're muted. The producer can't hear you.")
                        : "On a call with " + dest + ". They hear you.";
    switch (in.voiceRoom)
    {
        // Reached only while the producer is out of the room; the check above has already returned
        // otherwise.
        case voiceConnected:  return "Voice chat is on. Waiting for the producer.";
        case voiceFailed:     return "Voice chat isn't working right now. It keeps trying; use a phone call meanwhile.";
        case voiceConnecting: return "Connecting voice chat...";
        default:              return "Voice chat starts when the producer's side is ready.";
    }
}

AccountState accountState (bool signInInProgress, bool deviceCodeHeld, bool signedIn, const juce::String& plan)
{
    // Signing in wins even when signedIn is also true.
    if (signInInProgress || deviceCodeHeld)
        return AccountState::signingIn;
    if (signedIn)
        return plan.isNotEmpty() ? AccountState::signedInWithKeepsake : AccountState::signedInWithoutKeepsake;
    return AccountState::signedOut;
}

juce::String notice (std::initializer_list<juce::String> slots)
{
    for (const auto& slot : slots)
        if (slot.isNotEmpty())
            return slot;
    return {};
}

double startPpq (bool playing, double playbackStartPpq, std::optional<double> keptPpq, int startBar, int numerator,
                 int denominator)
{
    if (playing)
        return playbackStartPpq;
    if (keptPpq)
        return *keptPpq;
    // Counts in quarter notes, with bars starting at 1: bar 3 in 6/8 is 6 * 4 / 8 = 3 per bar,
    // times 2 bars, so 6.
    return numerator * 4.0 / denominator * (startBar - 1);
}

float MeterLevel::tick (float peakSinceLastTick)
{
    // Rises at once and falls by 15% a tick: a peak of 1.0 followed by silence shows 0.85, then
    // about 0.72. The speed of the fall therefore depends on how often it is called.
    shown = juce::jmax (shown * 0.85f, peakSinceLastTick);
    return shown;
}

juce::String CallNotice::tick (bool onCall, const juce::String& producerName, double nowMs)
{
    // The flag stays set when the call drops, so reconnecting within a session doesn't repeat the
    // notice.
    if (onCall && ! given)
    {
        given = true;
        text = "On a call with " + status::destination (producerName)
               + juce::String (juce::CharPointer_UTF8 (": they hear you \xc2\xb7 Mute me stops that"));
        until = nowMs + shownMs;
    }
    // Only time removes the text here; a call that ends early leaves it up until the deadline.
    if (text.isNotEmpty() && nowMs >= until)
        text.clear();
    return text;
}

void CallNotice::newSession()
{
    // Rearms the notice for the next call. The old deadline can stay, as it is rewritten whenever
    // a text is set.
    given = false;
    text.clear();
}
} // namespace ln::values
