/*
 * Follows an artist's way into a session, from the typed code to the producer's first welcome. The
 * Booths tests run a real web process over a temporary folder and look codes up in it. The rest
 * drive BoothInfo, SessionLoading, Invites and ProducerLink directly, handing them answers,
 * messages and times in milliseconds, so no server or real clock is needed. The fixtures declare
 * what an object depends on before the object itself, since members are built in that order and
 * destroyed in reverse.
 */
#include "session/BoothLookup.h"
#include "session/Invites.h"
#include "session/ProducerLink.h"

#include "tests/account/support/WebProcess.h"
#include "tests/support/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace
{
using ln::test::jsonObject;

// Two seconds of a quiet tone as a 16-bit stereo WAV.
juce::MemoryBlock wavBeat()
{
    // The writer below has to be gone before this is returned, as its end completes the header;
    // the inner block sees to that.
    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 2, 16, {}, 0));
        // The samples peak at 0.25, and the right channel is a copy of the left. The tone advances
        // 0.05 radians a sample, about 382 Hz at 48 kHz.
        juce::AudioBuffer<float> tone (2, 96000);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.25f * std::sin (0.05f * (float) i)), tone.setSample (1, i, tone.getSample (0, i));
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    return bytes;
}

// Tempo, metre, producer and name are the same for every booth built here, and the tests compare
// against them, so a change to 90, 3 or "Ana" has to be made there too.
juce::var booth (const char* code, const char* beat, const char* kind, const char* project, const char* song)
{
    return jsonObject ({ { "code", code }, { "beat", beat }, { "kind", kind }, { "bpm", 90 }, { "numerator", 3 },
                     { "denominator", 4 }, { "producer", "Ana" }, { "project", project }, { "song", song },
                     { "name", "loop" } });
}

// lumenook-web with a playable WAV booth and a stored-beat booth whose file is not a stored beat.
struct Booths : ::testing::Test
{
    // Declared before the process, so that the folder is removed after the process object has been
    // destroyed.
    ln::test::WebDataFolder data;
    std::unique_ptr<ln::test::WebProcess> web;

    void SetUp() override
    {
        // Beats and configuration are all in place before the process is started on the folder.
        data.addBeat ("plain.wav", wavBeat());
        // The length of 11 is 4 for the tag and 7 for the rest, which leaves out the string's
        // closing zero.
        data.addBeat ("broken.lnm1", juce::MemoryBlock ("LNM1garbage", 11));
        data.writeConfig (jsonObject ({ { "token_sha256", "" },
                                    { "booths", juce::Array<juce::var> { booth ("WAVE2345", "plain.wav", "audio", "", ""),
                                                                         booth ("BRKN2345", "broken.lnm1", "lnm1", "p-1", "S") } },
                                    { "invites", juce::Array<juce::var>() } }));
        web = std::make_unique<ln::test::WebProcess> (data.folder);
    }

    // Needs the process that SetUp starts, since the port is known from it.
    juce::String base() const { return "http://127.0.0.1:" + juce::String (web->port()); }
};
} // namespace

TEST_F (Booths, AStoredAudioBeatLeadsIntoACloudSession)
{
    const auto answer = ln::lookUpBooth (base(), "WAVE2345");
    EXPECT_EQ (answer.status, 200);
    // An ASSERT, because the beat is dereferenced further down and a null one would end the whole
    // test program.
    ASSERT_NE (answer.beat, nullptr);
    EXPECT_EQ (ln::sessionStartFor (answer), ln::SessionStart::cloud);
    EXPECT_TRUE (answer.info.isAudio());
    EXPECT_EQ (answer.info.producer, "Ana");
    EXPECT_EQ (answer.info.numerator, 3);
    // The WAV is written without metadata, so the tempo of 90 has to come from the booth's entry
    // in the configuration.
    EXPECT_EQ (answer.beat->pieces().front().bpm, 90.0);
}

TEST_F (Booths, OtherAnswersLeadLiveOrToTheBeatNotice)
{
    struct Case
    {
        const char* code;
        bool closedPort;
        ln::SessionStart start;
    };
    const Case cases[] = {
        { "LIVE2345", false, ln::SessionStart::live },               // 404: the producer is live
        { "WAVE2345", true, ln::SessionStart::live },                // no answer at all
        { "BRKN2345", false, ln::SessionStart::beatUnavailable },    // a beat that doesn't decode
    };
    for (const auto& c : cases)
    {
        // Port 1 takes the place of a web service that can't be reached. The code is a good one,
        // so the live start can only come from the failed connection.
        const auto where = c.closedPort ? juce::String ("http://127.0.0.1:1") : base();
        EXPECT_EQ (ln::sessionStartFor (ln::lookUpBooth (where, c.code)), c.start) << c.code;
    }
}

TEST (BoothInfo, MissingOrWrongKeysReadAsEmptyOrZero)
{
    // The three texts are one that doesn't parse, one that is an array and not an object, and one
    // whose values have the wrong types. All three have to give a usable BoothInfo.
    for (const auto* text : { "not json", "[]", "{\"bpm\": \"fast\", \"url\": 7}" })
    {
        const auto info = ln::BoothInfo::fromJson (juce::JSON::parse (text));
        EXPECT_TRUE (info.kind.isEmpty()) << text;
        EXPECT_EQ (info.numerator, 0) << text;
        EXPECT_FALSE (info.isAudio()) << text;
    }
}

TEST (SessionLoading, OnlyTheLatestCodesResultIsUsed)
{
    ln::SessionLoading loading;
    // A second begin replaces the first, so the late result for AAAA2345 is refused. Finishing
    // BBBB2345 uses it up, and a repeat of the same result is refused as well.
    loading.begin ("AAAA2345");
    loading.begin ("BBBB2345");
    EXPECT_FALSE (loading.finish ("AAAA2345"));
    EXPECT_TRUE (loading.finish ("BBBB2345"));
    EXPECT_FALSE (loading.finish ("BBBB2345"));

    loading.begin ("CCCC2345");
    // After a cancel no code is awaited, so a result already on its way is dropped when it
    // arrives.
    loading.cancel();
    EXPECT_FALSE (loading.finish ("CCCC2345"));
}

namespace
{
juce::var invitesAnswer (std::initializer_list<juce::var> list) { return jsonObject ({ { "invites", juce::Array<juce::var> (list) } }); }

struct HeldInvites : ::testing::Test
{
    // First in the fixture, so that JUCE's message handling is up before the other members are
    // built and goes down after them.
    juce::ScopedJuceInitialiser_GUI gui;
    lntest::TempFolder home { "session-test" };
    ln::SettingsStore settings { home.child ("settings") };
    ln::AccountClient account { settings, "artist" };
    // Invites works on this very string: taking a new invite empties it, which the test reads
    // here. It has to be declared before invites.
    juce::String sessionNotice = "Enter the code from your producer.";
    ln::Invites invites { account, sessionNotice };
};
} // namespace

TEST_F (HeldInvites, AnswersReplaceTheHeldInvite)
{
    const auto mo = jsonObject ({ { "id", 7 }, { "producer", "Mo" }, { "code", "CLDB2345" } });
    // The arguments are the HTTP status, the parsed answer and whether the answer may still be
    // used. The notice is cleared here because the code is new.
    invites.take (200, invitesAnswer ({ mo }), true);
    EXPECT_EQ (invites.held().id, 7);
    EXPECT_TRUE (sessionNotice.isEmpty());

    sessionNotice = "The producer dropped out. Waiting for them to come back...";
    invites.take (200, invitesAnswer ({ mo }), true);   // the same code keeps the notice
    EXPECT_EQ (sessionNotice, "The producer dropped out. Waiting for them to come back...");

    invites.take (500, invitesAnswer ({}), true);       // a failed request changes nothing
    invites.take (200, invitesAnswer ({}), false);      // nor one that comes back once a session started
    EXPECT_EQ (invites.held().id, 7);

    invites.take (200, invitesAnswer ({}), true);       // an empty list clears it
    EXPECT_TRUE (invites.held().isEmpty());

    for (const auto* answer : { "{}", "not json", "{\"invites\": 3}" })   // nor do broken answers crash
    {
        invites.take (200, juce::JSON::parse (answer), true);
        EXPECT_TRUE (invites.held().isEmpty()) << answer;
    }
}

namespace
{
// Wraps raw bytes as a message that can be handed straight to the link.
juce::MemoryBlock bytes (std::initializer_list<uint8_t> list) { return juce::MemoryBlock (std::data (list), list.size()); }

// Messages the producer's side sends. RSWK makes the link welcomed, and RSAK reaches
// onAcknowledged once it is; after RSAK and RSFT have both come, acknowledgesPieces and
// acceptsFlac are set.
const auto RSWK = bytes ({ 0x4B, 0x57, 0x53, 0x52 });
const auto RSFT = bytes ({ 0x54, 0x46, 0x53, 0x52, 0x01 });
const auto RSAK = bytes ({ 0x4B, 0x41, 0x53, 0x52, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });

struct Producer : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    ln::RelayClient relay { "artist" };
    ln::ProducerLink link { relay };
    // Counters for the three callbacks, so a test can tell a message that was acted on from one
    // that was ignored.
    int welcomes = 0, noticesCleared = 0, acks = 0;

    void SetUp() override
    {
        link.onWelcome = [this] { ++welcomes; };
        link.onSessionNoticeCleared = [this] { ++noticesCleared; };
        link.onAcknowledged = [this] (int32_t, int64_t) { ++acks; };
    }
};
} // namespace

TEST_F (Producer, NothingCountsBeforeTheWelcome)
{
    // An acknowledgement before the welcome isn't counted, yet it clears the session notice.
    link.receive (RSAK, 1000.0);
    EXPECT_EQ (acks, 0);
    EXPECT_FALSE (link.welcomed);
    EXPECT_EQ (noticesCleared, 1);

    link.receive (RSWK, 1000.0);
    EXPECT_TRUE (link.welcomed);
    EXPECT_EQ (welcomes, 1);
    // The deadline lies 3000 ms after the first welcome: 1000 + 3000 = 4000.
    EXPECT_EQ (link.firstWelcomeDeadlineMs, std::optional<double> (4000.0));

    link.receive (RSAK, 2000.0);
    link.receive (RSFT, 2000.0);
    EXPECT_EQ (acks, 1);
    EXPECT_TRUE (link.acknowledgesPieces && link.acceptsFlac);
}

TEST_F (Producer, TheFirstWelcomeOfASessionSetsTheSongDeadline)
{
    link.receive (RSWK, 1000.0);
    link.endWelcome();
    // The second welcome is reported again but leaves the deadline at 4000; counted from 9000 it
    // would be 12000.
    link.receive (RSWK, 9000.0);
    EXPECT_EQ (welcomes, 2);
    EXPECT_EQ (link.firstWelcomeDeadlineMs, std::optional<double> (4000.0));

    // With the deadline emptied as well, the next session's first welcome can set its own.
    link.resetForSession();
    EXPECT_FALSE (link.acceptsFlac || link.welcomed || link.firstWelcomeDeadlineMs.has_value());
}

TEST_F (Producer, NothingGoesOutUnlessJoined)
{
    EXPECT_FALSE (link.send (RSWK));
}

TEST_F (Producer, AHelloForPresenceKeepsTheWelcomeAndItsAnswerWelcomesAgain)
{
    link.receive (RSWK, 1000.0);
    // Asking only notes that a hello is wanted. RSAK counts while the link is welcomed, so the
    // acknowledgement after it shows that neither the asking nor the sending took the welcome
    // away.
    for (int i = 0; i < 1000; ++i)
        link.askForHello();
    link.sendHelloIfAsked ("ABCDEFGH");
    link.receive (RSAK, 1000.0);
    EXPECT_TRUE (link.welcomed);
    EXPECT_EQ (acks, 1);

    link.receive (RSWK, 1000.0);   // the answer: unacknowledged pieces go again, to a new connection too
    EXPECT_TRUE (link.welcomed);
    EXPECT_EQ (welcomes, 2);
    EXPECT_EQ (acks, 1);
}
