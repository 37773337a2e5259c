// The simulated producer's voice side, end to end: the relay carries its RSVI to the artist, the
// artist joins the room it names, hears the producer's two tracks and is recorded by it. Real
// processes, the devstack relay and a Janus server of its own (tests/support/with-janus).

#include "relay/BinaryMessages.h"
#include "relay/RelayClient.h"
#include "tests/relay/support/RelayProcess.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TempFolder.h"
#include "tests/voice/CallRig.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
using namespace lntest;
const juce::String code = "VOIC2345";

// The artist's relay side, down to the voice room the producer names.
struct RelayArtist
{
    ln::RelayClient client { "artist" };
    ln::wire::ProducerHandlers handlers;
    bool welcomed = false;
    juce::String url, token;

    explicit RelayArtist (const juce::String& relayUrl)
    {
        client.name = "Mia";
        client.onJoined = [this] { client.webSocket.sendBinary (ln::wire::hello (code)); };
        client.onBinary = [this] (const juce::MemoryBlock& m)
        {
            if (! welcomed)
                welcomed = ln::wire::isWelcome (m.getData(), m.getSize());
            else
                ln::wire::dispatchProducerMessage (m.getData(), m.getSize(), handlers);
        };
        handlers.onVoiceRoom = [this] (const juce::String& roomUrl, const juce::String& roomToken)
        {
            url = roomUrl;
            token = roomToken;
        };
        client.join (relayUrl, code, {});
    }
};

// The amplitude over each stretch of 20 ms.
std::vector<double> levels (const std::vector<float>& signal)
{
    std::vector<double> stretches;
    for (size_t start = 0; start + 960 <= signal.size(); start += 960)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + 960; ++i)
            sum += signal[i] * signal[i];
        stretches.push_back (std::sqrt (2.0 * sum / 960.0));
    }
    return stretches;
}

std::vector<float> lastSecondOf (const juce::File& wav)
{
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples < 48000)
        return {};
    juce::AudioBuffer<float> audio (1, 48000);
    reader->read (&audio, 0, 48000, reader->lengthInSamples - 48000, true, false);
    return { audio.getReadPointer (0), audio.getReadPointer (0) + 48000 };
}

// The producer program, ended with the test however it ends.
struct ProducerProgram : juce::ChildProcess
{
    ~ProducerProgram() { kill(); }
};

TEST (ProducerVoice, SendsTheRoomSpeaksOnTwoTracksAndRecordsTheArtist)
{
    const auto server = JanusServer::fromEnvironment();
    if (! server.has_value())
        GTEST_SKIP() << "needs a Janus server: run beside tests/support/with-janus";

    ln::test::RelayProcess relay;
    TempFolder folder ("producer-voice");
    const auto recording = folder.child ("heard.wav");
    setenv ("LUMENOOK_VOICE_TOKEN", server->token.c_str(), 1);
    ProducerProgram producer;
    ASSERT_TRUE (producer.start (juce::StringArray { LUMENOOK_PRODUCER_PROGRAM, "--relay", relay.url(), "--code", code,
                                                    "--takes", folder.child ("takes").getFullPathName(),
                                                    "--voice", server->url, "--voice-record", recording.getFullPathName() },
                                 juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));

    // It prints "joined CODE" once the relay has let it open the room.
    juce::String printed;
    for (char c = 0; ! printed.contains ("joined " + code) && producer.readProcessOutput (&c, 1) == 1;)
        printed += c;
    ASSERT_TRUE (printed.contains ("joined " + code)) << printed;

    RelayArtist artist (relay.url());
    ASSERT_TRUE (runUntil ([&] { return artist.url.isNotEmpty(); }, 20000)) << "no RSVI came";
    EXPECT_EQ (artist.url, juce::String (server->url));
    EXPECT_EQ (artist.token, juce::String (server->token));

    TrackRecorder voice, music;
    ln::call::initializeJanusCalls (3);
    auto room = ln::call::createJanusRoom();
    room->setOnAudioFrameCallback ("producer", "voice", voice.callback(), {});
    room->setOnAudioFrameCallback ("producer", "music", music.callback(), {});
    ASSERT_TRUE (room->connect (artist.url.toStdString(), artist.token.toStdString(), {}));
    auto source = std::make_shared<ln::call::AudioSource> (48000, 1, 0);
    room->localParticipant().lock()->publishTrack (ln::call::LocalAudioTrack::createLocalAudioTrack ("voice", source), {});
    FramePusher pusher;
    pusher.add (source, tone (660.0));
    pusher.start();

    ASSERT_TRUE (waitFor ([&] { return voice.frames > 300 && music.frames > 300; }));
    ASSERT_TRUE (waitFor ([&] { return pusher.framesSent > 300; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));   // the recording lags a little

    auto heardVoice = voice.recorded(), heardMusic = music.recorded();
    EXPECT_GT (levelAt (heardVoice, 200.0), 20.0 * levelAt (heardVoice, 1500.0)) << "music on the voice track";
    EXPECT_GT (levelAt (heardMusic, 1500.0), 100.0 * levelAt (heardMusic, 200.0)) << "voice on the music track";
    const auto stretches = levels (heardVoice);
    EXPECT_GT (std::count_if (stretches.begin(), stretches.end(), [] (double l) { return l < 0.005; }), 10) << "no pauses";
    EXPECT_GT (std::count_if (stretches.begin(), stretches.end(), [] (double l) { return l > 0.1; }), 10) << "no bursts";

    const auto lastSecond = lastSecondOf (recording);
    EXPECT_GT (levelAt (lastSecond, 660.0), 0.1) << "the artist's voice is not in the producer's recording";

    producer.kill();
    printed += producer.readAllProcessOutput();
    EXPECT_TRUE (printed.contains ("voice chat joined as producer")) << printed;
    EXPECT_FALSE (printed.contains (juce::String (server->token))) << "the token was printed";
}

} // namespace
