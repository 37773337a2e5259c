// The call's rooms on a real Janus VideoRoom, with real WebRTC between them: each case runs
// beside a server of its own (tests/support/with-janus).

#include "tests/relay/support/TestServer.h"
#include "tests/voice/BesideJanus.h"

#include <gtest/gtest.h>

namespace
{
using namespace lntest;
using ln::call::AudioSource;
using ln::call::ConnectionState;
using ln::call::LocalAudioTrack;

class JanusRoom : public BesideJanus
{
protected:
    // Joins as identity and sends one tone per named track.
    std::unique_ptr<ln::call::Room> publishing (const std::string& identity,
                                                const std::vector<std::pair<std::string, double>>& tones)
    {
        auto room = joinedRoom (server, identity);
        if (room != nullptr)
            publishTones (*room, tones, pusher);
        return room;
    }

    FramePusher pusher;
};

TEST_F (JanusRoom, EachSeesTheOtherByIdentityOnlyWhileTheyAreThere)
{
    auto producer = publishing ("producer", { { "voice", 440.0 } });
    auto artist = publishing ("artist", { { "voice", 660.0 } });
    ASSERT_NE (producer, nullptr);
    ASSERT_NE (artist, nullptr);
    EXPECT_EQ (artist->connectionState(), ConnectionState::connected);

    EXPECT_TRUE (waitFor ([&] { return ! artist->remoteParticipant ("producer").expired(); }));
    EXPECT_TRUE (waitFor ([&] { return ! producer->remoteParticipant ("artist").expired(); }));
    EXPECT_TRUE (artist->remoteParticipant ("someone else").expired());
    EXPECT_EQ (artist->remoteParticipant ("producer").lock()->identity(), "producer");

    producer->disconnect (ln::call::DisconnectReason::clientInitiated);
    EXPECT_EQ (producer->connectionState(), ConnectionState::disconnected);
    EXPECT_TRUE (producer->localParticipant().expired());
    EXPECT_TRUE (waitFor ([&] { return artist->remoteParticipant ("producer").expired(); }));
}

// Voice and music arrive each on its own track with nothing of the other, and the artist's own
// voice reaches the producer.
TEST_F (JanusRoom, TracksArriveApartAndBothWays)
{
    TrackRecorder voice, music, artistVoice;
    auto artist = joinedRoom (server, "artist");
    ASSERT_NE (artist, nullptr);
    artist->setOnAudioFrameCallback ("producer", "voice", voice.callback(), {});
    artist->setOnAudioFrameCallback ("producer", "music", music.callback(), {});
    auto producer = publishing ("producer", { { "voice", 440.0 }, { "music", 1000.0 } });
    ASSERT_NE (producer, nullptr);
    producer->setOnAudioFrameCallback ("artist", "voice", artistVoice.callback(), {});
    auto source = std::make_shared<AudioSource> (48000, 1, 0);
    artist->localParticipant().lock()->publishTrack (LocalAudioTrack::createLocalAudioTrack ("voice", source), {});
    pusher.add (source, tone (660.0));
    pusher.start();

    // Two seconds of each, after the first frames.
    for (auto* track : { &voice, &music, &artistVoice })
        ASSERT_TRUE (waitFor ([&] { return track->frames > 250; })) << "a track delivered " << track->frames << " frames";

    const struct { TrackRecorder* track; double own; std::vector<double> others; } cases[] = {
        { &voice, 440.0, { 1000.0, 660.0 } },
        { &music, 1000.0, { 440.0, 660.0 } },
        { &artistVoice, 660.0, { 440.0, 1000.0 } },
    };
    for (const auto& c : cases)
    {
        auto heard = c.track->recorded();
        heard.erase (heard.begin(), heard.begin() + 24000);   // the decoder's start and any early gap
        const auto own = levelAt (heard, c.own);
        EXPECT_GT (own, 0.15) << c.own << " Hz arrived too weak";
        for (const auto other : c.others)
            EXPECT_LT (levelAt (heard, other), own / 100.0) << other << " Hz leaked onto the " << c.own << " Hz track";
    }
}

TEST_F (JanusRoom, NoFrameReachesACallbackOnceItIsCleared)
{
    auto artist = joinedRoom (server, "artist");
    ASSERT_NE (artist, nullptr);
    std::atomic<int> frames { 0 };
    std::atomic<bool> cleared { false }, lateFrame { false };
    artist->setOnAudioFrameCallback ("producer", "voice", [&] (const ln::call::AudioFrame&)
    {
        lateFrame = lateFrame || cleared;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));   // widens the window clearing must wait out
        ++frames;
    }, {});
    auto producer = publishing ("producer", { { "voice", 440.0 } });
    ASSERT_NE (producer, nullptr);
    pusher.start();
    ASSERT_TRUE (waitFor ([&] { return frames > 50; }));

    artist->clearOnAudioFrameCallback ("producer", "voice");
    cleared = true;
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_FALSE (lateFrame);
}

// Janus ends a session that says nothing for its timeout (here 30 s), media or not.
TEST_F (JanusRoom, AQuietRoomOutlivesTheServersSessionTimeout)
{
    auto producer = publishing ("producer", { { "voice", 440.0 } });
    auto artist = joinedRoom (server, "artist");
    ASSERT_NE (producer, nullptr);
    ASSERT_NE (artist, nullptr);
    std::this_thread::sleep_for (std::chrono::seconds (40));
    EXPECT_EQ (artist->connectionState(), ConnectionState::connected);
    EXPECT_EQ (producer->connectionState(), ConnectionState::connected);
    EXPECT_FALSE (artist->remoteParticipant ("producer").expired());
}

// Each of these is refused at connect, leaving the room disconnected.
TEST_F (JanusRoom, AWrongRoomTokenOrServerIsRefused)
{
    const auto room = server.url.substr (0, server.url.find ('?'));
    const struct { const char* why; std::string url, token; } cases[] = {
        { "wrong token", server.url, "not" + server.token },
        { "empty token", server.url, "" },
        { "unknown room", room + "?room=999", server.token },
        { "no room named", room, server.token },
        { "not a WebSocket address", "https://127.0.0.1:8188/janus?room=1234", server.token },
        { "nothing listening", "ws://127.0.0.1:1/janus?room=1234", server.token },
    };
    ln::call::initializeJanusCalls (3);
    for (const auto& c : cases)
    {
        auto attempt = ln::call::createJanusRoom();
        EXPECT_FALSE (attempt->connect (c.url, c.token, {})) << c.why;
        EXPECT_EQ (attempt->connectionState(), ConnectionState::disconnected) << c.why;
        EXPECT_TRUE (attempt->localParticipant().expired()) << c.why;
    }
}

// A server that is no Janus, or one whose certificate no known authority signed, is refused too.
TEST_F (JanusRoom, AServerThatAnswersGarbageOrIsNotTrustedIsRefused)
{
    using ln::test::Frame;
    using ln::test::TestServer;
    const juce::File certificates (LUMENOOK_TEST_CERTIFICATES);
    TestServer garbage (TestServer::Behaviour::greetingWith ({ Frame::text ("{\"janus\":"), Frame::text ("[1,2"),
                                                              Frame::text ("{\"janus\":\"success\",\"data\":{\"id\":-1}}"),
                                                              Frame::data ("\x01\x02") }));
    TestServer untrusted (TestServer::Behaviour::secure ({ certificates.getChildFile ("localhost.pem"),
                                                            certificates.getChildFile ("localhost-key.pem") }));
    const struct { const char* why; juce::String url; } cases[] = {
        { "garbage", garbage.url ("127.0.0.1", "/janus?room=1234") },
        { "an unknown authority", untrusted.url ("localhost", "/janus?room=1234") },
    };
    ln::call::initializeJanusCalls (3);
    for (const auto& c : cases)
    {
        auto attempt = ln::call::createJanusRoom();
        EXPECT_FALSE (attempt->connect (c.url.toStdString(), server.token, {})) << c.why;
        EXPECT_EQ (attempt->connectionState(), ConnectionState::disconnected) << c.why;
    }
}

TEST_F (JanusRoom, AStoppedServerDisconnectsAndARestartedOneTakesTheRoomAgain)
{
    auto artist = publishing ("artist", { { "voice", 660.0 } });
    ASSERT_NE (artist, nullptr);
    pusher.start();

    ASSERT_TRUE (server.stop());
    EXPECT_TRUE (waitFor ([&] { return artist->connectionState() == ConnectionState::disconnected; }));

    ASSERT_TRUE (server.start());
    auto again = ln::call::createJanusRoom();
    EXPECT_TRUE (again->connect (server.url, server.token, {}));
    EXPECT_EQ (again->connectionState(), ConnectionState::connected);
}

} // namespace
