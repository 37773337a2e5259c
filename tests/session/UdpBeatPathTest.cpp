// The controller's steps for the UDP path: the rules of the tick, and the beat over a real UDP
// socket on 127.0.0.1 entering the beat intake as the controller wires it.

#include "session/SessionRules.h"
#include "session/UdpSteps.h"

#include "tests/support/OpusBeatSource.h"
#include "tests/transport/UdpTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace lntest;

TEST (UdpSteps, theCushionFollowsTheRoundTripOfThePathTheBeatTakes)
{
    struct Case
    {
        bool overUdp, beatDirect;
        double directRtt, udpRtt, cushion;
    };
    const Case cases[] = {
        { true, false, 0.0, 30.0, 0.12 },      // 0.10, held at its least
        { true, false, 0.0, 250.0, 0.40 },     // 0.54, held at its most
        { true, false, 0.0, 100.0, 0.24 },
        { false, false, 0.0, 100.0, 0.25 },    // over the relay
        { true, false, 0.0, 0.0, 0.25 },       // no round trip known yet
        { true, true, 100.0, 30.0, 0.24 },     // the direct path's own
        { true, true, 0.0, 100.0, 0.24 },      // direct, its time unknown: the relay's
        { true, false, 30.0, 100.0, 0.24 },    // a direct time, but the beat comes through the relay
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (ln::beatCushionSeconds (c.overUdp, ln::cushionRoundTripMs (c.beatDirect, c.directRtt, c.udpRtt)),
                          c.cushion)
            << c.overUdp << c.beatDirect << " " << c.directRtt << " " << c.udpRtt;
}

TEST (UdpSteps, theQualityWindowGetsWhatTheCountersAddedSinceTheLastLook)
{
    ln::UdpCounterSteps steps;
    EXPECT_EQ (steps.take (100, 10, 5), std::make_pair (90, 5));
    EXPECT_EQ (steps.take (250, 12, 8), std::make_pair (148, 3));
    EXPECT_EQ (steps.take (250, 12, 8), std::make_pair (0, 0));
}

// The receiver on a real socket, with a test socket as the relay, feeding the intake as the
// controller does.
struct UdpBeatRig : testing::Test
{
    void SetUp() override
    {
        ln::connectUdpBeat (receiver, intake, [this] { return accepting.load(); });
        intake.onRestartRequest = [this] { ++restartRequests; };
        receiver.start ("127.0.0.1", relay.port(), blockOf (relayId));
    }

    void sendOverUdp (const std::vector<juce::MemoryBlock>& messages, uint32_t firstSeq, int32_t stream = 7)
    {
        for (size_t i = 0; i < messages.size(); ++i)
        {
            const auto seq = firstSeq + (uint32_t) i;
            relay.send (receiver.boundPort(), beatPacket (seq, seq, 0, 1, bytesOf (messages[i]), stream));
        }
    }

    template <typename Condition>
    static bool waitFor (Condition condition)
    {
        for (int waited = 0; waited < 20000; waited += 5)
        {
            if (condition())
                return true;
            juce::Thread::sleep (5);
        }
        return condition();
    }

    std::atomic<bool> accepting { true };
    std::atomic<int> restartRequests { 0 };
    ln::BeatBuffer buffer;
    std::atomic<double> deviceRate { 48000.0 };
    ln::BeatIntake intake { buffer, deviceRate };
    TestPeer relay;
    ln::BeatUdpReceiver receiver;
};

std::vector<juce::MemoryBlock> stream (int messages)
{
    return ln::test::opusBeatMessages (ln::test::stereoTone (960 * messages, 441.0), 48000.0, false);
}

TEST_F (UdpBeatRig, aStartOverUdpMovesTheBeatThereAndOneOverTheRelayBringsItBack)
{
    const auto relayBeat = stream (5);
    for (const auto& message : relayBeat)
        intake.receive (message.getData(), message.getSize(), ln::BeatPath::relay, 0.0);
    intake.takeDecodedLog();

    sendOverUdp (stream (10), 0);
    ASSERT_TRUE (waitFor ([&] { return intake.currentPath() == ln::BeatPath::udp; }));
    EXPECT_TRUE (waitFor ([&] { return ! intake.takeDecodedLog().empty(); }));

    // A packet missing over UDP is asked for until the relay's start makes the receiver forget it.
    const auto more = stream (3);
    relay.send (receiver.boundPort(), beatPacket (12, 10, 0, 1, bytesOf (more[1])));
    ASSERT_TRUE (relay.receiveType (4).has_value());
    intake.receive (relayBeat[0].getData(), relayBeat[0].getSize(), ln::BeatPath::relay, 0.0);
    EXPECT_EQ (intake.currentPath(), ln::BeatPath::relay);
    const int askedBefore = receiver.udpAskedAgain;
    relay.drain();
    EXPECT_FALSE (relay.receiveType (4, 500).has_value());
    EXPECT_EQ (receiver.udpAskedAgain, askedBefore);
}

TEST_F (UdpBeatRig, nothingEntersWhileTheProducersMessagesAreNotTaken)
{
    accepting = false;
    sendOverUdp (stream (5), 0);
    ASSERT_TRUE (waitFor ([&] { return receiver.udpReceived == 5; }));
    EXPECT_EQ (intake.currentPath(), ln::BeatPath::relay);
    EXPECT_TRUE (intake.takeDecodedLog().empty());
}

TEST_F (UdpBeatRig, aGapGivenUpRestartsTheStreamAndAsksTheProducerForIt)
{
    auto beat = stream (20);
    sendOverUdp ({ beat.begin(), beat.begin() + 5 }, 0);
    ASSERT_TRUE (waitFor ([&] { return intake.currentPath() == ln::BeatPath::udp; }));
    // Message 5 never comes; after the give-up the stream waits for a new start.
    sendOverUdp ({ beat.begin() + 6, beat.end() }, 6);
    ASSERT_TRUE (waitFor ([&] { return receiver.udpGaps == 1; }));
    EXPECT_TRUE (waitFor ([&] { return restartRequests == 1; }));
    EXPECT_EQ (intake.beatRestarts(), 1);

    intake.takeDecodedLog();
    const auto later = stream (4);
    sendOverUdp ({ later.begin() + 1, later.end() }, 20);   // more of a stream, without its start
    ASSERT_TRUE (waitFor ([&] { return receiver.udpReceived == 22; }));
    EXPECT_TRUE (intake.takeDecodedLog().empty());
}
} // namespace
