/*
 * Turns a ViewState into the sentences, captions and labels the artist reads. The functions keep
 * no state of their own; they share two fixed text pieces and small helpers for bars, counts and
 * sizes. Most of the longer ones are a chain of early returns, so the order of the checks is the
 * order of priority, and a later line can rely on the earlier conditions being false.
 */
#include "ui/StatusTexts.h"

#include <cmath>

namespace ln::status
{
namespace
{
    // Text with bytes above ASCII must go through this, because juce::String's plain char
    // constructor expects ASCII.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    // Must stay above savedHere, which is built from it: constants in one source file are
    // initialised from top to bottom.
    const juce::String dot = utf8 (" \xc2\xb7 ");
    const juce::String savedHere = dot + "saved on " + thisComputer();

    int barOf (const ViewState& s, double ppq) { return barAt (ppq, s.numerator, s.denominator); }

    // An armed take is not idle, even though nothing plays yet.
    bool idle (const ViewState& s) { return ! s.playing && ! s.takeOn; }

    juce::String takeLabel (const ViewState& s) { return "Take " + twoDigits (s.takeNumber); }

    juce::String recordClock (const ViewState& s)
    {
        // Rounded down, so a second shows once it has passed: 125.7 gives 125 and reads 2:05.
        const auto whole = (int) std::floor (s.recordSeconds);
        return "BAR " + juce::String (barOf (s, s.currentPpq)) + dot + juce::String (whole / 60) + ":"
               + twoDigits (whole % 60);
    }

    juce::String notRecordingLine (const ViewState& s)
    {
        if (s.theyHearYou)
            return "Not recording. The producer can hear you.";
        if (s.muted)
            return "Not recording. You're muted.";
        return "Not recording.";
    }

    juce::String positionText (const ViewState& s)
    {
        // The bar playback starts from, not the current one; recordClock() shows the moving bar.
        const auto r = juce::String (barOf (s, s.startPpq));
        if (s.waitingForDaw)
            return "Waiting for Ableton...";
        if (s.takeOn && s.playing)
            return "Recording from bar " + r;
        if (s.playing)
            return "Playing from bar " + r
                   + (s.canControlPlayback ? ". Drag the playhead to jump." : ". The producer runs playback.");
        // Reached only when nothing plays. The hint about dragging is dropped while a take is on,
        // matching SongView::mayDrag(), which refuses a drag then.
        if (s.producerPresent && s.canControlPlayback)
            return "Starts from bar " + r + (s.takeOn ? "." : ". Drag the playhead to move it.");
        if (s.producerPresent)
            return "The producer runs playback.";
        return "Waiting for the producer's Ableton.";
    }

    juce::String loopText (const ViewState& s)
    {
        if (s.loopLengthPpq <= 0.0)
            return {};
        // The loop's end belongs to the next bar, so a little is taken off. In 4/4 a loop from 0
        // with length 16 ends at 15.999 and reads 1 to 4, not 5. The leading space joins the text
        // to positionText().
        return " Looping bars " + juce::String (barOf (s, s.loopStartPpq)) + utf8 ("\xe2\x80\x93")
               + juce::String (barOf (s, s.loopStartPpq + s.loopLengthPpq - 0.001)) + ".";
    }

    juce::String cloudUsage (const ViewState& s)
    {
        return dot + gigabytes (s.cloudUsedBytes) + " of " + gigabytes (s.cloudQuotaBytes) + " GB used.";
    }

    Line keepsakeLine (const ViewState& s)
    {
        // A full store is reported ahead of a running backup. A total of 0 or less during a backup
        // gives no count, and below 0 outside one means the takes are still being checked.
        if (s.cloudFull)
            return { "Full, so new takes aren't backed up. Get more room from Account.", true };
        if (s.backingUp)
            return { s.backupTotal <= 0 ? juce::String ("Backing up...")
                                        : "Backing up" + dot + juce::String (s.backupDone) + " of "
                                              + juce::String (s.backupTotal) + " takes" };
        if (s.cloudUnreachable)
            return { "Couldn't reach Keepsake. It tries again soon.", true };
        if (s.backupTotal < 0)
            return { "Checking your takes..." + cloudUsage (s) };
        return { countOf (s.backupDone, "take") + " backed up" + cloudUsage (s) };
    }

    juce::String cloudFooter (const ViewState& s)
    {
        const auto dest = destination (s.producerName);
        // The running take comes first, then takes on their way, then those delivered, so a
        // finished count shows only when nothing is being sent.
        if (s.takeOn)
            return "Goes to " + dest + " when you stop" + savedHere;
        if (s.cloudTakesSending >= 1)
            return "Sending " + countOf (s.cloudTakesSending, "take") + " to " + dest + savedHere;
        if (s.takesSent >= 1)
            return countOf (s.takesSent, "take") + " sent to " + dest + savedHere;
        return "Your takes go to " + dest + savedHere;
    }

    juce::String liveFooter (const ViewState& s)
    {
        if (s.takeOn)
            return "Sending as you sing" + savedHere;
        if (s.piecesToGo >= 1)
            return "Sending your take" + dot + juce::String (s.piecesToGo) + " pieces to go" + savedHere;
        const auto kept = s.takesSent != 0 ? countOf (s.takesSent, "take") + savedHere
                                           : "Your takes are saved on " + thisComputer();
        // Promises a later cloud backup only to an account with Keepsake; other accounts get the
        // local text alone.
        const bool backedUp = s.accountState == AccountState::signedInWithKeepsake;
        return kept + (backedUp ? dot + "cloud backup after the session" : juce::String());
    }
} // namespace

juce::String thisComputer()
{
#if JUCE_LINUX
    return "this computer";
#else
    return "this Mac";
#endif
}

juce::String joinFooter() { return "Your takes are saved on " + thisComputer() + ", whatever happens to the connection"; }

// Bars count from 1, and both meter numbers must be above 0. The nudge absorbs rounding: in 4/4 a
// position of 11.9999999 gives bar 4 like 12 does, where a bare floor would give 3.
int barAt (double ppq, int numerator, int denominator)
{
    const auto barLength = numerator * 4.0 / denominator;
    return (int) std::floor (ppq / barLength + 0.000001) + 1;
}

// Pads but does not cut: 7 becomes 07 and 123 stays as it is.
juce::String twoDigits (int value) { return juce::String (value).paddedLeft ('0', 2); }

juce::String oneDecimal (double value) { return juce::String (value, 1); }

juce::String gigabytes (juce::int64 bytes)
{
    const auto gb = (double) bytes / 1.0e9;
    // Sizes are in units of 1e9 bytes, with one decimal below ten of them and none from there on:
    // 2.5e9 reads 2.5 and 25.6e9 reads 26.
    return bytes < 10'000'000'000LL ? oneDecimal (gb) : juce::String ((juce::int64) std::llround (gb));
}

juce::String countOf (int count, const juce::String& singular)
{
    // Only 1 is singular, so 0 reads "0 takes". The plural adds an s, so the word passed in must
    // form its plural that way.
    return juce::String (count) + " " + singular + (count == 1 ? "" : "s");
}

juce::String destination (const juce::String& producerName)
{
    return producerName.isEmpty() ? juce::String ("the producer") : producerName;
}

juce::String headerTitle (const ViewState& s)
{
    // Both other titles contain the producer's name, so an empty one falls back to the plain
    // title.
    if (! s.inSession || s.producerName.isEmpty())
        return "Artist";
    if (s.cloudSession)
        return "Artist" + dot + s.producerName + "'s cloud session";
    return "Artist" + dot + "with " + s.producerName;
}

juce::String callPill (const ViewState& s)
{
    // An empty string means there is no call to show. Below, being heard wins over being muted,
    // and the take explains a closed microphone only when neither applies.
    if (! s.inSession || ! s.onCall)
        return {};
    const auto onCall = "On call" + dot;
    if (s.theyHearYou)
        return onCall + "they hear you";
    if (s.muted)
        return onCall + "muted";
    if (s.takeOn)
        return onCall + "mic off for the take";
    return onCall + "mic off for a moment";
}

juce::String connectionLine (const ViewState& s)
{
    const auto withLatency = [&s] (const juce::String& text) {
        // Adds the separator only when there is a latency to show, so the line does not end in a
        // stray dot.
        return s.latencyText.isEmpty() ? text : text + dot + s.latencyText;
    };
    if (s.cloudSession)
        return withLatency ("Cloud session");
    if (s.connectionWeakness <= 0)
        return withLatency ("Connection good");
    // Weak connections show the delay in whole seconds instead of the latency text: 2.6 reads 3 s.
    // Levels 1 and 2 are weak, 3 and up very weak.
    const auto late = dot + "beat plays " + juce::String ((int) std::lround (s.secondsLate)) + " s late";
    return (s.connectionWeakness < 3 ? "Weak connection" : "Very weak connection") + late;
}

juce::String joinHeader (const ViewState& s) { return s.connecting ? "Connecting..." : "Not connected"; }

Line headphoneWarning (const ViewState& s)
{
    if (s.bluetooth)
        return { "Bluetooth headphones add a changing delay that can't be corrected. Record with wired headphones.", true };
    return { "Wear wired headphones. Bluetooth adds a changing delay that can't be corrected.", false };
}

Line accountLine (const ViewState& s)
{
    switch (s.accountState)
    {
        case AccountState::signedOut:
            return { s.signInError.isNotEmpty()
                         ? s.signInError
                         : "Sign in to get invites from producers you work with, and to back up every take you record." };
        case AccountState::signingIn: return { "Finish signing in in your browser, then come back." };
        case AccountState::signedInWithoutKeepsake: return { "Signed in as " + s.email + ". Keepsake is off." };
        case AccountState::signedInWithKeepsake: return keepsakeLine (s);
    }
    // Reached only by a value that matches none of the four cases.
    return {};
}

juce::String accountCaption (const ViewState& s)
{
    if (s.accountState != AccountState::signedInWithKeepsake)
        return "Keepsake";
    return "Keepsake" + dot + gigabytes (s.cloudQuotaBytes) + " GB";
}

BandLines bandLines (const ViewState& s)
{
    // Past this check something plays or a take is on, so without a take the song must be playing.
    if (idle (s))
        return { "Stopped" + dot + "ready for the next take", s.voiceLine };
    if (! s.takeOn)
        return s.beatSkipped ? BandLines { "The beat skipped", "It replays the last bar, then carries on." }
                             : BandLines { "Playing from bar " + juce::String (barOf (s, s.startPpq)), notRecordingLine (s) };
    // Skips and the count-in are tested before playing, because the beat may be running in both;
    // the recording text is left for a take that is truly under way.
    if (s.beatSkipped)
        return { takeLabel (s) + dot + "the beat skipped", "Hold your place. It replays the last bar, then come back in." };
    if (s.countingIn)
        return { takeLabel (s) + dot + "count-in", "Recording starts on the next bar." };
    if (s.playing)
        return { "Recording take " + twoDigits (s.takeNumber), recordClock (s), true };
    // A take that is on while nothing plays: it waits for the beat, with or without a count-in.
    return { takeLabel (s) + " armed", s.countInOn ? "Recording starts after a 1-bar count-in when the beat plays."
                                                   : "Recording starts when the beat plays." };
}

juce::String transportLine (const ViewState& s) { return positionText (s) + loopText (s); }

Line footer (const ViewState& s)
{
    // A notice replaces the usual footer and comes before a call notice, so one hides the other
    // while both are set.
    if (s.notice.isNotEmpty())
        return { s.notice, true };
    if (s.callNotice.isNotEmpty())
        return { s.callNotice, true };
    return { s.cloudSession ? cloudFooter (s) : liveFooter (s) };
}

juce::String producerMeterLabel (const juce::String& producerName)
{
    if (producerName.isEmpty())
        return "Producer";
    if (producerName.length() < 9)
        return producerName;
    // Names of up to 8 characters stay whole. A longer one keeps 7 and gains an ellipsis, so the
    // label is at most 8 characters long.
    return producerName.substring (0, 7) + utf8 ("\xe2\x80\xa6");
}
} // namespace ln::status
