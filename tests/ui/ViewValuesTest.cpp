/*
 * Checks the functions that turn raw session values into the texts, flags and levels the screens
 * show. Plain tests cover single functions, while two parameterized suites run tables of cases for
 * the call: one for who is on it and heard, one for the sentence describing it. The meter and the
 * call notice keep state between ticks, so their tests are sequences in which the order of the
 * calls matters. Times are passed in as milliseconds, so nothing here waits for a real clock.
 */
#include "ui/ViewValues.h"

#include <gtest/gtest.h>

namespace
{
namespace values = ln::values;

// JUCE's plain char constructor expects ASCII, so text with bytes such as \xc2\xb7, the middle dot
// in UTF-8, has to be wrapped to be read correctly.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

TEST (DelayTexts, LatencyInMillisecondsWithOneDecimal)
{
    // 614 / 48000 is 12.79 ms and rounds up to 12.8; 256 / 44100 is 5.80 ms. Zero still gets its
    // decimal.
    EXPECT_EQ (values::latencyText (614, 48000.0), "12.8 ms");
    EXPECT_EQ (values::latencyText (256, 44100.0), "5.8 ms");
    EXPECT_EQ (values::latencyText (0, 48000.0), "0.0 ms");
}

TEST (DelayTexts, TimingRowSaysWhereTheNumberComesFrom)
{
    // A running test wins over a finished one: both flags are true here and the text says
    // "testing...".
    EXPECT_EQ (values::timingText ("5.3 ms", true, true), utf8 ("5.3 ms \xc2\xb7 testing..."));
    EXPECT_EQ (values::timingText ("5.3 ms", false, true), utf8 ("5.3 ms \xc2\xb7 checked"));
    EXPECT_EQ (values::timingText ("5.3 ms", false, false), utf8 ("5.3 ms \xc2\xb7 Linux estimate"));
}

TEST (Bluetooth, MatchesTheNamesOfWirelessHeadphonesExactly)
{
    // Either name is enough to match: the headphones in the first row, the microphone in the
    // second. Case counts, so "airpods" and "bluetooth" in small letters do not match.
    EXPECT_TRUE (values::bluetooth ("June's AirPods Pro", "Built-in Microphone"));
    EXPECT_TRUE (values::bluetooth ("Speakers", "Galaxy Buds2 Hands-Free"));
    EXPECT_TRUE (values::bluetooth ("Beats Studio", ""));
    EXPECT_TRUE (values::bluetooth ("Headset (Bluetooth)", ""));
    EXPECT_FALSE (values::bluetooth ("airpods", "bluetooth"));
    EXPECT_FALSE (values::bluetooth ("Scarlett 2i2 USB", "Scarlett 2i2 USB"));
}

TEST (Connection, WeaknessFollowsTheCushionLevel)
{
    // Indexed by level. Levels 1 and 2 share a weakness of 1, so the value is not simply the
    // level.
    const int expected[] = { 0, 1, 1, 2, 3 };
    for (int level = 0; level <= 4; ++level)
        EXPECT_EQ (values::connectionWeakness (level), expected[level]) << "level " << level;
}

TEST (Connection, LevelOneRoundsToOneSecondLate)
{
    EXPECT_DOUBLE_EQ (values::secondsLate (0.5), 0.52);
    // 0.52 rounds to 1, so half a second of cushion is told as one second and not as zero.
    EXPECT_EQ (std::lround (values::secondsLate (0.5)), 1);
}

// The rows fill these fields by position, so their order matters. room holds the voice state as a
// number: by the row names, 1 is connecting, 2 connected and 3 failed.
struct CallCase
{
    const char* name;
    int room;
    bool producerInRoom, takeOn;
    int piecesToGo;
    bool muted, onCall, heard;
};

// GoogleTest finds this by the argument's type and prints the case name in failure messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo (const CallCase& c, std::ostream* out) { *out << c.name; }

class Call : public ::testing::TestWithParam<CallCase>
{
};

TEST_P (Call, OnCallAndHeard)
{
    const auto& c = GetParam();
    EXPECT_EQ (values::onCall (c.room, c.producerInRoom), c.onCall);
    // Being heard is the stricter of the two: a take, waiting pieces or mute stop it while the
    // call itself goes on.
    EXPECT_EQ (values::theyHearYou (c.room, c.producerInRoom, c.takeOn, c.piecesToGo, c.muted), c.heard);
}

// The first row is the good case and each later row changes one input of it, so a failure points
// at that input. The names become part of the test names and must be unique, with no spaces or
// hyphens.
INSTANTIATE_TEST_SUITE_P (Voice, Call,
                          ::testing::Values (CallCase { "connectedWithProducer", 2, true, false, 0, false, true, true },
                                             CallCase { "producerAbsent", 2, false, false, 0, false, false, false },
                                             CallCase { "connecting", 1, true, false, 0, false, false, false },
                                             CallCase { "failed", 3, true, false, 0, false, false, false },
                                             CallCase { "duringATake", 2, true, true, 0, false, true, false },
                                             CallCase { "piecesWaiting", 2, true, false, 1, false, true, false },
                                             CallCase { "muted", 2, true, false, 0, true, true, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

struct VoiceLineCase
{
    const char* name;
    values::VoiceLineInputs in;
    const char* expected;
};

void PrintTo (const VoiceLineCase& c, std::ostream* out) { *out << c.name; }

class VoiceLine : public ::testing::TestWithParam<VoiceLineCase>
{
};

TEST_P (VoiceLine, ReadsAsWritten) { EXPECT_EQ (values::voiceLine (GetParam().in), utf8 (GetParam().expected)); }

// The clock is fixed at 10000 ms, and the table's music times are measured against it. The
// producer is absent unless the caller says otherwise.
values::VoiceLineInputs voice (int room, bool producerInRoom = false)
{
    values::VoiceLineInputs in;
    in.voiceRoom = room;
    in.producerInRoom = producerInRoom;
    in.nowMs = 10000.0;
    in.producerName = "Ana";
    return in;
}

// Works on its own copy, so a row can take a ready set of inputs and change just the fields it is
// about.
template <typename Change>
values::VoiceLineInputs with (values::VoiceLineInputs in, Change change)
{
    change (in);
    return in;
}

// Several rows check which line wins when more than one could apply. A cloud session beats a
// connected call, and unsent pieces beat it too unless a take is on. Live music counts up to 1500
// ms back: at 10000, sound from 8500 is still live, while 8499 is 1501 ms old and the ordinary
// line returns.
INSTANTIATE_TEST_SUITE_P (
    Rows, VoiceLine,
    ::testing::Values (
        VoiceLineCase { "cloud", with (voice (2, true), [] (auto& in) { in.cloudSession = true; in.producerName.clear(); }),
                        "Each take goes to the producer when you stop it." },
        VoiceLineCase { "sendingAfterATake", with (voice (2, true), [] (auto& in) { in.piecesToGo = 3; }),
                        "Sending your take. Voice chat resumes after." },
        VoiceLineCase { "sendingDuringATakeIsNotSaid", with (voice (0), [] (auto& in) { in.piecesToGo = 3; in.takeOn = true; }),
                        "Voice chat starts when the producer's side is ready." },
        VoiceLineCase { "playingLive", with (voice (2, true), [] (auto& in) { in.lastAudibleMusicMs = 8500.0; }),
                        "The producer is playing live. You can talk over it." },
        VoiceLineCase { "liveMusicLongAgo", with (voice (2), [] (auto& in) { in.lastAudibleMusicMs = 8499.0; }),
                        "Voice chat is on. Waiting for the producer." },
        VoiceLineCase { "muted", with (voice (2, true), [] (auto& in) { in.muted = true; }),
                        "You're muted. The producer can't hear you." },
        VoiceLineCase { "heard", voice (2, true), "On a call with Ana. They hear you." },
        VoiceLineCase { "failed", voice (3, true),
                        "Voice chat isn't working right now. It keeps trying; use a phone call meanwhile." },
        VoiceLineCase { "connecting", voice (1, true), "Connecting voice chat..." }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Account, StateFromTheSignIn)
{
    using Account = ln::AccountState;
    EXPECT_EQ (values::accountState (false, false, false, ""), Account::signedOut);
    EXPECT_EQ (values::accountState (true, false, false, ""), Account::signingIn);
    // The second flag alone is enough for signingIn, even for someone who is signed in and has a
    // plan.
    EXPECT_EQ (values::accountState (false, true, true, "Keepsake"), Account::signingIn);
    EXPECT_EQ (values::accountState (false, false, true, ""), Account::signedInWithoutKeepsake);
    EXPECT_EQ (values::accountState (false, false, true, "Keepsake 50"), Account::signedInWithKeepsake);
}

TEST (Notice, FirstSlotThatIsSet)
{
    EXPECT_EQ (values::notice ({ "", "audio", "timing", "" }), "audio");
    EXPECT_EQ (values::notice ({ "", "", "", "" }), "");
}

TEST (StartPosition, PlaybackStartThenKeptThenStartBar)
{
    // Playback's own start comes first, then the kept position, then the start bar. Bars count
    // from 1 and the result is in quarter notes: bar 3 in 4/4 is 2 * 4 = 8.0, and in 6/8 a bar
    // lasts 3 quarters, so it is 6.0.
    EXPECT_DOUBLE_EQ (values::startPpq (true, 12.0, 30.0, 3, 4, 4), 12.0);
    EXPECT_DOUBLE_EQ (values::startPpq (false, 12.0, 30.0, 3, 4, 4), 30.0);
    EXPECT_DOUBLE_EQ (values::startPpq (false, 12.0, std::nullopt, 3, 4, 4), 8.0);
    EXPECT_DOUBLE_EQ (values::startPpq (false, 12.0, std::nullopt, 3, 6, 8), 6.0);
}

TEST (Meter, FallsBackByAFifteenthPerTickAndJumpsToNewPeaks)
{
    values::MeterLevel meter;
    // Each tick keeps 85 percent of the level unless the new peak is higher: 0.8 falls to 0.68,
    // then to 0.578, which still beats the peak of 0.5. The peak of 0.9 is higher, so it is taken
    // at once.
    EXPECT_FLOAT_EQ (meter.tick (0.8f), 0.8f);
    EXPECT_FLOAT_EQ (meter.tick (0.0f), 0.68f);
    EXPECT_FLOAT_EQ (meter.tick (0.5f), 0.578f);
    EXPECT_FLOAT_EQ (meter.tick (0.9f), 0.9f);
    meter.reset();
    EXPECT_FLOAT_EQ (meter.level(), 0.0f);
}

// GoogleTest builds a new fixture for each test, so both start with a notice that has not been
// shown.
class CallNoticeTimes : public ::testing::Test
{
protected:
    values::CallNotice notice;
    const juce::String text = utf8 ("On a call with Ana: they hear you \xc2\xb7 Mute me stops that");
};

TEST_F (CallNoticeTimes, ShowsFifteenSecondsFromTheFirstCall)
{
    EXPECT_EQ (notice.tick (false, "Ana", 0.0), "");
    // The first tick on a call starts the time: from 1000 the text lasts through 15999 and is gone
    // at 16000. Leaving the call in between does not hide it.
    EXPECT_EQ (notice.tick (true, "Ana", 1000.0), text);
    EXPECT_EQ (notice.tick (true, "Ana", 15999.0), text);
    EXPECT_EQ (notice.tick (false, "Ana", 15999.0), text);
    EXPECT_EQ (notice.tick (true, "Ana", 16000.0), "");
}

TEST_F (CallNoticeTimes, OncePerSession)
{
    // The window opened at 0 keeps running while the call drops, and a later call does not open
    // another. Only newSession() allows the text again; an empty name then becomes "the producer".
    notice.tick (true, "Ana", 0.0);
    notice.tick (false, "Ana", 1000.0);
    EXPECT_EQ (notice.tick (true, "Ana", 2000.0), text);   // still the first one
    EXPECT_EQ (notice.tick (true, "Ana", 20000.0), "");
    notice.tick (false, "Ana", 21000.0);
    EXPECT_EQ (notice.tick (true, "Ana", 22000.0), "");

    notice.newSession();
    EXPECT_EQ (notice.tick (true, "", 30000.0), utf8 ("On a call with the producer: they hear you \xc2\xb7 Mute me stops that"));
}
} // namespace
