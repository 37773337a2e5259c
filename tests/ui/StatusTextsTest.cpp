/*
 * Pins the exact wording of the status texts shown for a given view state. Most checks are table
 * rows: a row edits a fresh ViewState, names the text function to call and gives the expected
 * string, and a single parameterised test body runs them all. The rows are grouped into suites by
 * the part of the window they describe, and many set several flags at once to fix which one wins.
 * Plain tests at the end cover warning marks, number formats and the wording for the computer the
 * takes are kept on.
 */
#include "ui/StatusTexts.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using ln::ViewState;
namespace status = ln::status;

// JUCE's plain char* constructor expects ASCII, so texts with a middle dot, dash or ellipsis have
// to be decoded as UTF-8 explicitly.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// The computer the takes are kept on, as the texts name it where the tests run.
#if JUCE_LINUX
const juce::String here = "this computer";
#else
// Footer rows append this word to their expected text, so one table serves both platforms.
const juce::String here = "this Mac";
#endif

// One row of the tables: a change to a default state, the function that reads a text from it, and
// the wording expected.
struct TextCase
{
    // Ends up in the GoogleTest test name, so it must be unique within its suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void (ViewState&)> given;
    std::function<juce::String (const ViewState&)> text;
    juce::String expected;
};

// Prints the row's name on failure; GoogleTest would otherwise dump the bytes of the struct.
void PrintTo (const TextCase& c, std::ostream* out) { *out << c.name; }

// Empty on purpose: it only gives the suites below a common test body.
class StatusText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (StatusText, ReadsAsWritten)
{
    // A new state for each row, so whatever a row doesn't set has its default. The count-in, for
    // one, is on unless a row turns it off.
    ViewState s;
    GetParam().given (s);
    EXPECT_EQ (GetParam().text (s), GetParam().expected);
}

// These adapters reduce the differing results, some of them structs, to one string, so that they
// fit the text member of a row.
const auto line1 = [] (const ViewState& s) { return status::bandLines (s).first; };
const auto line2 = [] (const ViewState& s) { return status::bandLines (s).second; };
const auto footer = [] (const ViewState& s) { return status::footer (s).text; };
const auto account = [] (const ViewState& s) { return status::accountLine (s).text; };
const auto caption = [] (const ViewState& s) { return status::accountCaption (s); };
const auto transport = [] (const ViewState& s) { return status::transportLine (s); };
const auto connection = [] (const ViewState& s) { return status::connectionLine (s); };
const auto pill = [] (const ViewState& s) { return status::callPill (s); };
const auto title = [] (const ViewState& s) { return status::headerTitle (s); };

// Shared starting point for backup rows: signed in, 4 takes in total, none done, 1.25 of 50 GB
// used. Rows call it first and then change single fields, since calling it later would overwrite
// them.
const auto keepsake = [] (ViewState& s) {
    s.accountState = ln::AccountState::signedInWithKeepsake;
    s.backupTotal = 4;
    s.cloudUsedBytes = 1'250'000'000;
    s.cloudQuotaBytes = 50'000'000'000;
};

// In 4/4 position 16 is 4 whole bars in, so bar 5. 15.9999995 counts as 16, while 15.99 is still
// bar 4. A 6/8 bar is 3 quarter notes long, so position 6 is bar 3. The clock cuts rather than
// rounds: 67.9 seconds read 1:07, and 29 / 4 = 7.25 puts it in bar 8. The split literal before
// "4." keeps the digit from being read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P (
    TakeNumbersAndBars, StatusText,
    ::testing::Values (
        TextCase { "take03Armed", [] (ViewState& s) { s.takeOn = true; s.takeNumber = 3; s.countInOn = false; }, line1, "Take 03 armed" },
        TextCase { "take112Recording", [] (ViewState& s) { s.takeOn = s.playing = true; s.takeNumber = 112; }, line1, "Recording take 112" },
        TextCase { "bar5AtSixteen", [] (ViewState& s) { s.playing = true; s.startPpq = 16.0; }, line1, "Playing from bar 5" },
        TextCase { "bar5JustBeforeSixteen", [] (ViewState& s) { s.playing = true; s.startPpq = 15.9999995; }, line1, "Playing from bar 5" },
        TextCase { "bar4JustBeforeItsEnd", [] (ViewState& s) { s.playing = true; s.startPpq = 15.99; }, line1, "Playing from bar 4" },
        TextCase { "barsOfSixEight", [] (ViewState& s) { s.playing = true; s.numerator = 6; s.denominator = 8; s.startPpq = 6.0; }, line1, "Playing from bar 3" },
        TextCase { "takeClockCutsTheSeconds",
                   [] (ViewState& s) { s.takeOn = s.playing = true; s.currentPpq = 29.0; s.recordSeconds = 67.9; },
                   line2, utf8 ("BAR 8 \xc2\xb7 1:07") },
        TextCase { "loopOfSixteenFromZero",
                   [] (ViewState& s) { s.producerPresent = true; s.loopLengthPpq = 16.0; },
                   transport, utf8 ("The producer runs playback. Looping bars 1\xe2\x80\x93" "4.") }),
    [] (const auto& info) { return std::string (info.param.name); });

// Fixes which state wins in the band. A skipped beat replaces the usual lines, with or without a
// take, and a count-in replaces the recording line. An armed take mentions the 1-bar count-in only
// when that is switched on. While playing, theyHearYou outranks muted: with both set, the line
// says the producer can hear you. Take numbers are padded to two digits, so 7 reads 07.
INSTANTIATE_TEST_SUITE_P (
    Band, StatusText,
    ::testing::Values (
        TextCase { "idleShowsTheVoiceLine", [] (ViewState& s) { s.voiceLine = "Connecting voice chat..."; }, line2, "Connecting voice chat..." },
        TextCase { "idle", [] (ViewState&) {}, line1, utf8 ("Stopped \xc2\xb7 ready for the next take") },
        TextCase { "skipped", [] (ViewState& s) { s.playing = s.beatSkipped = true; }, line2, "It replays the last bar, then carries on." },
        TextCase { "skippedInATake", [] (ViewState& s) { s.playing = s.beatSkipped = s.takeOn = true; s.takeNumber = 7; }, line1, utf8 ("Take 07 \xc2\xb7 the beat skipped") },
        TextCase { "countIn", [] (ViewState& s) { s.playing = s.countingIn = s.takeOn = true; s.takeNumber = 2; }, line1, utf8 ("Take 02 \xc2\xb7 count-in") },
        TextCase { "armedWithCountIn", [] (ViewState& s) { s.takeOn = true; }, line2, "Recording starts after a 1-bar count-in when the beat plays." },
        TextCase { "armedWithout", [] (ViewState& s) { s.takeOn = true; s.countInOn = false; }, line2, "Recording starts when the beat plays." },
        TextCase { "playingHeard", [] (ViewState& s) { s.playing = s.theyHearYou = s.muted = true; }, line2, "Not recording. The producer can hear you." },
        TextCase { "playingMuted", [] (ViewState& s) { s.playing = s.muted = true; }, line2, "Not recording. You're muted." }),
    [] (const auto& info) { return std::string (info.param.name); });

// Waiting for the DAW outranks playing. Position 8 is two bars of 4/4 in, hence bar 3. The hint
// about dragging the playhead needs playback control and goes away once a take is armed, which
// matches the song view refusing to move the playhead during a take. Stopped and with no producer
// present, the line waits for the producer.
INSTANTIATE_TEST_SUITE_P (
    Transport, StatusText,
    ::testing::Values (
        TextCase { "waitingForDaw", [] (ViewState& s) { s.waitingForDaw = s.playing = true; }, transport, "Waiting for Ableton..." },
        TextCase { "recording", [] (ViewState& s) { s.takeOn = s.playing = true; s.startPpq = 8.0; }, transport, "Recording from bar 3" },
        TextCase { "playingUnderControl", [] (ViewState& s) { s.playing = s.canControlPlayback = true; }, transport, "Playing from bar 1. Drag the playhead to jump." },
        TextCase { "playingByProducer", [] (ViewState& s) { s.playing = true; }, transport, "Playing from bar 1. The producer runs playback." },
        TextCase { "armedUnderControl", [] (ViewState& s) { s.producerPresent = s.canControlPlayback = s.takeOn = true; }, transport, "Starts from bar 1." },
        TextCase { "stoppedUnderControl", [] (ViewState& s) { s.producerPresent = s.canControlPlayback = true; }, transport, "Starts from bar 1. Drag the playhead to move it." },
        TextCase { "noProducer", [] (ViewState&) {}, transport, "Waiting for the producer's Ableton." }),
    [] (const auto& info) { return std::string (info.param.name); });

// The producer's name counts only inside a session. On a call the pill asks in order: do they hear
// you, are you muted, is a take on; if none holds, the mic is off for a moment. Lateness is shown
// in whole seconds, so 0.52 becomes 1 s and 4.02 becomes 4 s. Latency appears only on a good
// connection: the weak row sets 9.0 ms and its text leaves it out.
INSTANTIATE_TEST_SUITE_P (
    Header, StatusText,
    ::testing::Values (
        TextCase { "titleOutsideASession", [] (ViewState& s) { s.producerName = "Ana"; }, title, "Artist" },
        TextCase { "titleWithoutAName", [] (ViewState& s) { s.inSession = true; }, title, "Artist" },
        TextCase { "titleLive", [] (ViewState& s) { s.inSession = true; s.producerName = "Ana"; }, title, utf8 ("Artist \xc2\xb7 with Ana") },
        TextCase { "pillOffCall", [] (ViewState& s) { s.inSession = true; }, pill, "" },
        TextCase { "pillHeard", [] (ViewState& s) { s.inSession = s.onCall = s.theyHearYou = s.muted = true; }, pill, utf8 ("On call \xc2\xb7 they hear you") },
        TextCase { "pillMuted", [] (ViewState& s) { s.inSession = s.onCall = s.muted = s.takeOn = true; }, pill, utf8 ("On call \xc2\xb7 muted") },
        TextCase { "pillTake", [] (ViewState& s) { s.inSession = s.onCall = s.takeOn = true; }, pill, utf8 ("On call \xc2\xb7 mic off for the take") },
        TextCase { "pillMoment", [] (ViewState& s) { s.inSession = s.onCall = true; }, pill, utf8 ("On call \xc2\xb7 mic off for a moment") },
        TextCase { "goodWithLatency", [] (ViewState& s) { s.latencyText = "12.8 ms"; }, connection, utf8 ("Connection good \xc2\xb7 12.8 ms") },
        TextCase { "goodWithout", [] (ViewState&) {}, connection, "Connection good" },
        TextCase { "weakLevelOne", [] (ViewState& s) { s.connectionWeakness = 1; s.secondsLate = 0.52; s.latencyText = "9.0 ms"; },
                   connection, utf8 ("Weak connection \xc2\xb7 beat plays 1 s late") },
        TextCase { "veryWeak", [] (ViewState& s) { s.connectionWeakness = 3; s.secondsLate = 4.02; }, connection,
                   utf8 ("Very weak connection \xc2\xb7 beat plays 4 s late") }),
    [] (const auto& info) { return std::string (info.param.name); });

// Full storage outranks a running backup, so that row sets both flags. A total of 0 while backing
// up leaves out the count, and a total of -1 reads as still checking. One take is singular, zero
// and two are plural. The used amount of 1.25 GB reads 1.2, and a quota of 12.4 GB reads 12 GB in
// the caption.
INSTANTIATE_TEST_SUITE_P (
    Account, StatusText,
    ::testing::Values (
        TextCase { "signInError", [] (ViewState& s) { s.signInError = "Sign-in timed out."; }, account, "Sign-in timed out." },
        TextCase { "signedOut", [] (ViewState&) {}, account, "Sign in to get invites from producers you work with, and to back up every take you record." },
        TextCase { "signingIn", [] (ViewState& s) { s.accountState = ln::AccountState::signingIn; }, account, "Finish signing in in your browser, then come back." },
        TextCase { "withoutKeepsake", [] (ViewState& s) { s.accountState = ln::AccountState::signedInWithoutKeepsake; s.email = "a@b.c"; }, account, "Signed in as a@b.c. Keepsake is off." },
        TextCase { "full", [] (ViewState& s) { keepsake (s); s.cloudFull = s.backingUp = true; }, account, "Full, so new takes aren't backed up. Get more room from Account." },
        TextCase { "backingUpUncounted", [] (ViewState& s) { keepsake (s); s.backingUp = true; s.backupTotal = 0; }, account, "Backing up..." },
        TextCase { "backingUpCounted", [] (ViewState& s) { keepsake (s); s.backingUp = true; s.backupDone = 1; }, account, utf8 ("Backing up \xc2\xb7 1 of 4 takes") },
        TextCase { "unreachable", [] (ViewState& s) { keepsake (s); s.cloudUnreachable = true; }, account, "Couldn't reach Keepsake. It tries again soon." },
        TextCase { "checking", [] (ViewState& s) { keepsake (s); s.backupTotal = -1; }, account, utf8 ("Checking your takes... \xc2\xb7 1.2 of 50 GB used.") },
        TextCase { "noneBackedUp", [] (ViewState& s) { keepsake (s); }, account, utf8 ("0 takes backed up \xc2\xb7 1.2 of 50 GB used.") },
        TextCase { "oneBackedUp", [] (ViewState& s) { keepsake (s); s.backupDone = 1; }, account, utf8 ("1 take backed up \xc2\xb7 1.2 of 50 GB used.") },
        TextCase { "twoBackedUp", [] (ViewState& s) { keepsake (s); s.backupDone = 2; }, account, utf8 ("2 takes backed up \xc2\xb7 1.2 of 50 GB used.") },
        TextCase { "captionSignedOut", [] (ViewState&) {}, caption, "Keepsake" },
        TextCase { "captionTwelveFour", [] (ViewState& s) { keepsake (s); s.cloudQuotaBytes = 12'400'000'000; }, caption, utf8 ("Keepsake \xc2\xb7 12 GB") }),
    [] (const auto& info) { return std::string (info.param.name); });

// Shared starting point for cloud sessions, also passed directly as a row's change when nothing
// else needs setting.
const auto cloud = [] (ViewState& s) {
    s.inSession = s.cloudSession = true;
    s.producerName = "Ana";
};

// Tried in this order: a notice, a call notice, a take in progress, pieces still to send, then the
// number of takes sent. Several rows set a lower one as well, to show that it stays hidden. The
// cloud backup part is added for a signed-in Keepsake account.
INSTANTIATE_TEST_SUITE_P (
    Footer, StatusText,
    ::testing::Values (
        TextCase { "noticeFirst", [] (ViewState& s) { s.notice = "Disk full."; s.callNotice = "call"; }, footer, "Disk full." },
        TextCase { "callNotice", [] (ViewState& s) { s.callNotice = "call"; s.takeOn = true; }, footer, "call" },
        TextCase { "singing", [] (ViewState& s) { s.takeOn = true; s.piecesToGo = 3; }, footer, utf8 ("Sending as you sing \xc2\xb7 saved on ") + here },
        TextCase { "piecesToGo", [] (ViewState& s) { s.piecesToGo = 3; }, footer, utf8 ("Sending your take \xc2\xb7 3 pieces to go \xc2\xb7 saved on ") + here },
        TextCase { "noneYet", [] (ViewState&) {}, footer, "Your takes are saved on " + here },
        TextCase { "oneTake", [] (ViewState& s) { s.takesSent = 1; }, footer, utf8 ("1 take \xc2\xb7 saved on ") + here },
        TextCase { "twoTakesWithBackup", [] (ViewState& s) { s.takesSent = 2; s.accountState = ln::AccountState::signedInWithKeepsake; }, footer,
                   utf8 ("2 takes \xc2\xb7 saved on ") + here + utf8 (" \xc2\xb7 cloud backup after the session") }),
    [] (const auto& info) { return std::string (info.param.name); });

// A cloud session has its own wording. Weakness 3 doesn't change the connection line, and
// piecesToGo = 9 doesn't change the footer. A take in progress comes first, then takes being sent,
// then takes sent: 1 sending with 4 sent reads "Sending 1 take". With no producer name the footer
// says "the producer".
INSTANTIATE_TEST_SUITE_P (
    CloudSession, StatusText,
    ::testing::Values (
        TextCase { "title", cloud, title, utf8 ("Artist \xc2\xb7 Ana's cloud session") },
        TextCase { "connection", [] (ViewState& s) { cloud (s); s.connectionWeakness = 3; }, connection, "Cloud session" },
        TextCase { "connectionWithLatency", [] (ViewState& s) { cloud (s); s.latencyText = "5.0 ms"; }, connection, utf8 ("Cloud session \xc2\xb7 5.0 ms") },
        TextCase { "footerInATake", [] (ViewState& s) { cloud (s); s.takeOn = true; s.producerName.clear(); }, footer,
                   utf8 ("Goes to the producer when you stop \xc2\xb7 saved on ") + here },
        TextCase { "footerSending", [] (ViewState& s) { cloud (s); s.cloudTakesSending = 1; s.takesSent = 4; }, footer,
                   utf8 ("Sending 1 take to Ana \xc2\xb7 saved on ") + here },
        TextCase { "footerSent", [] (ViewState& s) { cloud (s); s.takesSent = 2; s.piecesToGo = 9; }, footer, utf8 ("2 takes sent to Ana \xc2\xb7 saved on ") + here },
        TextCase { "footerNoneYet", cloud, footer, utf8 ("Your takes go to Ana \xc2\xb7 saved on ") + here }),
    [] (const auto& info) { return std::string (info.param.name); });

// One state is carried through the checks, so each flag is raised on top of the earlier ones.
TEST (StatusLines, WarningsAreMarked)
{
    ViewState s;
    EXPECT_FALSE (status::footer (s).warning);
    s.notice = "Disk full.";
    EXPECT_TRUE (status::footer (s).warning);
    s.accountState = ln::AccountState::signedInWithKeepsake;
    s.cloudUnreachable = true;
    EXPECT_TRUE (status::accountLine (s).warning);
    // Only this flag is cleared; the account stays signed in, which shows that the flag alone made
    // the warning.
    s.cloudUnreachable = false;
    EXPECT_FALSE (status::accountLine (s).warning);
    EXPECT_FALSE (status::headphoneWarning (s).warning);
    s.bluetooth = true;
    EXPECT_TRUE (status::headphoneWarning (s).warning);
}

TEST (StatusLines, OnlyTheRecordingClockIsMono)
{
    ViewState s;
    s.takeOn = s.playing = true;
    EXPECT_TRUE (status::bandLines (s).secondInMono);
    // The skipped beat puts a sentence in place of the clock, so the second line goes back to the
    // normal typeface.
    s.beatSkipped = true;
    EXPECT_FALSE (status::bandLines (s).secondInMono);
}

TEST (StatusNumbers, GigabytesKeepOneDecimalBelowTen)
{
    // 9.95 has no exact binary form, so either rounding is accepted.
    EXPECT_TRUE (status::gigabytes (9'950'000'000) == "9.9" || status::gigabytes (9'950'000'000) == "10.0");
    // Just under ten the decimal is kept, although rounding takes it to 10.0. From exactly ten on
    // it is dropped, so 12.4 reads 12.
    EXPECT_EQ (status::gigabytes (9'999'999'999), "10.0");
    EXPECT_EQ (status::gigabytes (10'000'000'000), "10");
    EXPECT_EQ (status::gigabytes (12'400'000'000), "12");
    EXPECT_EQ (status::gigabytes (0), "0.0");
}

TEST (StatusNumbers, ProducerMeterLabelKeepsEightCharacters)
{
    EXPECT_EQ (status::producerMeterLabel (""), "Producer");
    EXPECT_EQ (status::producerMeterLabel ("Marisol8"), "Marisol8");
    // Nine characters are one too many: the first seven stay and the ellipsis makes the eighth.
    EXPECT_EQ (status::producerMeterLabel ("Marisol99"), utf8 ("Marisol\xe2\x80\xa6"));
}

TEST (PlatformWords, EveryTextWhereTakesAreKeptNamesThisComputer)
{
    // One state for each footer wording that says where takes are kept: four in an ordinary
    // session, four in a cloud session. A new wording of that kind needs a state here to be
    // covered.
    const std::function<void (ViewState&)> states[] = {
        [] (ViewState&) {},
        [] (ViewState& s) { s.takeOn = true; },
        [] (ViewState& s) { s.piecesToGo = 4; },
        [] (ViewState& s) { s.takesSent = 2; s.accountState = ln::AccountState::signedInWithKeepsake; },
        cloud,
        [] (ViewState& s) { cloud (s); s.takeOn = true; },
        [] (ViewState& s) { cloud (s); s.cloudTakesSending = 2; },
        [] (ViewState& s) { cloud (s); s.takesSent = 1; },
    };
    // The join page's footer takes no state, so it goes in directly.
    juce::StringArray texts { status::joinFooter() };
    for (const auto& given : states)
    {
        ViewState s;
        given (s);
        texts.add (status::footer (s).text);
    }
    for (const auto& text : texts)
    {
        EXPECT_TRUE (text.contains ("saved on " + here)) << text;
#if JUCE_LINUX
        // Catches a Mac wording left anywhere in a text, even one that also names the computer
        // correctly.
        EXPECT_FALSE (text.contains ("Mac")) << text;
#endif
    }
#if JUCE_LINUX
    EXPECT_EQ (status::joinFooter(), "Your takes are saved on this computer, whatever happens to the connection");
#else
    EXPECT_EQ (status::joinFooter(), "Your takes are saved on this Mac, whatever happens to the connection");
#endif
}
} // namespace
