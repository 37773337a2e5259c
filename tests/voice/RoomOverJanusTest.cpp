// The voice room as the program runs it, on the production library (Janus rooms, AEC3), against a
// real Janus: the producer's two tracks reach streams A and B, the producer hears the microphone only
// while it is sent, and a server that stops fails the call until it is back. Each case runs beside a
// server of its own (tests/support/with-janus).

#include "tests/voice/BesideJanus.h"
#include "tests/voice/SimulatedEcho.h"
#include "voice/VoiceChat.h"

#include <gtest/gtest.h>

namespace
{
using namespace lntest;
using ln::VoiceBridge;

// The engine's side of the bridge in real time: the microphone out, both incoming streams in.
class DeviceSide
{
public:
    explicit DeviceSide (VoiceBridge& b) : bridge (b) {}
    ~DeviceSide()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    void start()
    {
        thread = std::thread ([this] {
            std::vector<float> chunk (480);
            auto next = std::chrono::steady_clock::now();
            for (size_t at = 0; ! stopping; at = (at + 480) % (voice.size() - 480))
            {
                bridge.micOut.write (voice.data() + at, 480);
                take (bridge.incomingA, a, chunk);
                take (bridge.incomingB, b, chunk);
                micSeconds = micSeconds + 0.01;
                next += std::chrono::milliseconds (10);
                std::this_thread::sleep_until (next);
            }
        });
    }

    std::vector<float> streamA() { return copy (a); }
    std::vector<float> streamB() { return copy (b); }
    std::atomic<double> micSeconds { 0.0 };

private:
    void take (VoiceBridge::Incoming& stream, std::vector<float>& into, std::vector<float>& chunk)
    {
        for (int got; (got = stream.fifo.read (chunk.data(), (int) chunk.size())) > 0;)
        {
            std::lock_guard<std::mutex> guard (lock);
            into.insert (into.end(), chunk.begin(), chunk.begin() + got);
        }
    }

    std::vector<float> copy (const std::vector<float>& v)
    {
        std::lock_guard<std::mutex> guard (lock);
        return v;
    }

    VoiceBridge& bridge;
    const std::vector<float> voice = ln::test::echo::speechLike (10.0, 5, 0.5f);
    std::mutex lock;
    std::vector<float> a, b;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

double rms (const std::vector<float>& s, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        sum += (double) s[i] * s[i];
    return s.size() > from ? std::sqrt (sum / (double) (s.size() - from)) : 0.0;
}

class RoomOverJanus : public BesideJanus
{
protected:
    void SetUp() override
    {
        BesideJanus::SetUp();
        if (IsSkipped())
            return;
        room = std::make_unique<ln::VoiceChat::Room> (bridge, ln::call::defaultCallLibrary());
        room->setTarget (server.url, server.token);
        ASSERT_TRUE (reaches (VoiceBridge::connected));
    }

    bool reaches (int state) { return waitFor ([&] { return bridge.voiceState == state; }, std::chrono::seconds (40)); }

    // The producer's side: joins as "producer", a tone on each track, and records the artist's voice.
    void producerJoins()
    {
        producer = joinedRoom (server, "producer");
        ASSERT_NE (producer, nullptr);
        producer->setOnAudioFrameCallback ("artist", "voice", artistVoice.callback(), {});
        publishTones (*producer, { { "voice", 440.0 }, { "music", 1000.0 } }, pusher);
        pusher.start();
        ASSERT_TRUE (waitFor ([&] { return bridge.remotePresent.load(); }));
    }

    VoiceBridge bridge { "producer" };
    std::unique_ptr<ln::VoiceChat::Room> room;
    DeviceSide device { bridge };
    TrackRecorder artistVoice;
    FramePusher pusher;
    std::unique_ptr<ln::call::Room> producer;
};

TEST_F (RoomOverJanus, TheProducersVoiceAndMusicReachStreamsAAndBApart)
{
    producerJoins();
    device.start();
    ASSERT_TRUE (waitFor ([&] { return device.streamA().size() > 144000 && device.streamB().size() > 144000; },
                          std::chrono::seconds (30)));

    const struct { std::vector<float> heard; double own, other; } streams[] = {
        { device.streamA(), 440.0, 1000.0 }, { device.streamB(), 1000.0, 440.0 } };
    for (const auto& s : streams)
    {
        const std::vector<float> settled (s.heard.begin() + 24000, s.heard.end());
        const auto own = levelAt (settled, s.own);
        EXPECT_GT (own, 0.15) << s.own << " Hz arrived too weak";
        EXPECT_LT (levelAt (settled, s.other), own / 100.0) << s.other << " Hz leaked onto the " << s.own << " Hz stream";
    }
    EXPECT_GE (bridge.lastIncomingMusicMs, 0) << "the producer's music was heard";
}

// As during a take: with send microphone false the producer hears nothing, and the call resumes after.
TEST_F (RoomOverJanus, TheProducerHearsTheMicrophoneOnlyWhileItIsSent)
{
    producerJoins();
    bridge.sendMicrophone = true;
    device.start();
    ASSERT_TRUE (waitFor ([&] { return artistVoice.recorded().size() > 96000; }, std::chrono::seconds (30)));
    EXPECT_GT (rms (artistVoice.recorded(), 24000), 0.01) << "the producer hears the artist";

    bridge.sendMicrophone = false;
    const auto closedAt = artistVoice.recorded().size();
    const auto until = device.micSeconds + 3.0;
    ASSERT_TRUE (waitFor ([&] { return device.micSeconds >= until; }, std::chrono::seconds (30)));
    // Half a second for what was on its way.
    EXPECT_LT (rms (artistVoice.recorded(), closedAt + 24000), 0.0005) << "the microphone reached the producer";

    bridge.sendMicrophone = true;
    const auto openedAt = artistVoice.recorded().size();
    ASSERT_TRUE (waitFor ([&] { return artistVoice.recorded().size() > openedAt + 96000; }, std::chrono::seconds (30)));
    EXPECT_GT (rms (artistVoice.recorded(), openedAt + 24000), 0.01) << "the call resumed";
}

TEST_F (RoomOverJanus, AStoppedServerFailsTheCallUntilItIsBack)
{
    ASSERT_TRUE (server.stop());
    EXPECT_TRUE (reaches (VoiceBridge::failed));
    ASSERT_TRUE (server.start());
    EXPECT_TRUE (reaches (VoiceBridge::connected)) << "tried again within 5 s of the server's return";
}
} // namespace
