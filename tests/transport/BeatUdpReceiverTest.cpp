/*
 * Checks how beat packets become ordered messages, gap reports, counters and requests for
 * resending. Fed passes packets straight to handlePacket and drives tick by hand, so its results
 * are there when the call returns. Linked runs the receiver's own thread over loopback sockets, so
 * it has to lock what the callback stores and wait for what arrives. Both take time from a
 * TestClock, which the tests move forward themselves.
 */
#include "transport/BeatUdpReceiver.h"

#include "tests/transport/UdpTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace lntest;

namespace
{
// The expected values fit a third of the round trip less 5 ms, kept within 25 to 95: 120 gives 40
// - 5 = 35, 60 would give 15 and is raised to 25, 600 would give 195 and is cut to 95.
TEST (BeatUdpReceiver, TheAskDelayIsAThirdOfTheRoundTripWithinItsBounds)
{
    struct Case
    {
        bool beatDirect;
        double directRtt, relayRtt, delay;
    };
    const Case cases[] = {
        { true, 600.0, 60.0, 95.0 },    // the direct path's, over the direct path
        { false, 600.0, 60.0, 25.0 },   // the relay's, over the relay
        { true, 0.0, 60.0, 25.0 },      // the direct path not yet measured
        { false, 0.0, 0.0, 25.0 },      // nothing known
        { false, 0.0, 120.0, 35.0 },
        { false, 0.0, 300.0, 95.0 },
        { false, 0.0, 90.0, 25.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (ln::askDelayMs (c.beatDirect, c.directRtt, c.relayRtt), c.delay)
            << c.beatDirect << " " << c.directRtt << " " << c.relayRtt;
}

// A receiver fed by hand on the test's thread; its link is never started.
struct Fed : ::testing::Test
{
    TestClock clock;
    std::vector<std::string> events;   // "gap" and the messages, in the order they were handed on
    ln::BeatUdpReceiver receiver { clock.function() };

    Fed()
    {
        receiver.onMessage = [this] (const juce::MemoryBlock& m) { events.push_back (m.toString().toStdString()); };
        receiver.onGap = [this] { events.push_back ("gap"); };
    }

    void feed (const Bytes& packet) { receiver.handlePacket (packet[4], packet.data(), static_cast<int> (packet.size())); }
};

// Sequence 100 with 40 as the oldest still held leaves 40 to 99 missing, which is 60; the first
// tick asks for 50 and the next for the remaining 10. The later repeat of 100 and the too old 39
// count as received and as duplicates, but change neither the loss nor the events, since "m" still
// waits for 40.
TEST_F (Fed, CountsWhatArrivesWhatIsMissingAndWhatIsAskedFor)
{
    feed (beatPacket (100, 40, 0, 1, text ("m")));
    EXPECT_EQ (receiver.udpReceived, 1);
    EXPECT_EQ (receiver.udpLost, 60);
    receiver.tick (clock.now());
    EXPECT_EQ (receiver.udpAskedAgain, 50);
    receiver.tick (clock.now());
    EXPECT_EQ (receiver.udpAskedAgain, 60);

    feed (beatPacket (100, 40, 0, 1, text ("m")));
    feed (beatPacket (39, 40, 0, 1, text ("old")));
    EXPECT_EQ (receiver.udpReceived, 3);
    EXPECT_EQ (receiver.udpDuplicates, 2);
    EXPECT_EQ (receiver.udpLost, 60);
    EXPECT_EQ (receiver.udpGaps, 0);
    EXPECT_TRUE (events.empty());
}

TEST_F (Fed, PacketsThatFailTheChecksAreNotCounted)
{
    // In order: a fragment count of 0, an index equal to its count, a payload one byte over 1200,
    // a beat packet cut short, an ask, and a packet with another opening and type byte 0.
    const Bytes cases[] = {
        beatPacket (1, 1, 0, 0, text ("x")),
        beatPacket (1, 1, 1, 1, text ("x")),
        beatPacket (1, 1, 0, 1, Bytes (1201, 0)),
        header (3, relayId) + Bytes (15, 0),
        header (4, relayId) + le<int32_t> (7) + le<uint16_t> (0),
        text ("LNU0") + Bytes (40, 0),
    };
    for (const auto& packet : cases)
        feed (packet);
    EXPECT_EQ (receiver.udpReceived, 0);
    EXPECT_EQ (receiver.udpDuplicates, 0);
    EXPECT_TRUE (events.empty());
}

TEST_F (Fed, AGapGivenUpAfterThreeSecondsIsReportedBeforeTheMessagesAfterIt)
{
    feed (beatPacket (10, 10, 0, 1, text ("a")));
    feed (beatPacket (12, 10, 0, 1, text ("c")));
    // Sequence 11 has been missing for exactly 3000 ms here, which is not yet long enough; one
    // more millisecond is.
    clock.advance (3000.0);
    receiver.tick (clock.now());
    EXPECT_EQ (events, (std::vector<std::string> { "a" }));

    clock.advance (1.0);
    receiver.tick (clock.now());
    EXPECT_EQ (events, (std::vector<std::string> { "a", "gap", "c" }));
    EXPECT_EQ (receiver.udpGaps, 1);
}

TEST_F (Fed, AJumpFarAheadCountsAGapAndAResetDoesNot)
{
    feed (beatPacket (10, 10, 0, 1, text ("a")));
    // After 10 the next number is 11, so this one lies 513 ahead, one past the reach of 512.
    feed (beatPacket (10 + 1 + 513, 10 + 1 + 513, 0, 1, text ("b")));
    EXPECT_EQ (events, (std::vector<std::string> { "a", "gap", "b" }));
    receiver.resetStream();
    feed (beatPacket (9000, 9000, 0, 1, text ("c")));
    EXPECT_EQ (receiver.udpGaps, 1);
    EXPECT_EQ (events.back(), "c");
}

TEST_F (Fed, TheCallbacksRunOutsideTheReceiverLock)
{
    // The controller resets the stream from its handlers' side; under the lock this would hang.
    receiver.onMessage = [this] (const juce::MemoryBlock&) { receiver.resetStream(); events.push_back ("m"); };
    // The gap handler's reset runs before "b" is handed on, yet "b" still arrives, so a reset does
    // not withdraw messages already taken from the buffer.
    receiver.onGap = [this] { receiver.resetStream(); };
    feed (beatPacket (1, 1, 0, 1, text ("a")));
    feed (beatPacket (3, 1, 0, 1, text ("b")));
    clock.advance (3001.0);
    receiver.tick (clock.now());
    EXPECT_EQ (events, (std::vector<std::string> { "m", "m" }));
}

// A started receiver: one peer plays the relay, another the producer's computer.
struct Linked : ::testing::Test
{
    TestClock clock;
    TestPeer relay, producer;
    std::mutex lock;
    std::vector<std::string> messages;
    ln::BeatUdpReceiver receiver { clock.function() };   // last, so its thread ends first

    Linked()
    {
        receiver.onMessage = [this] (const juce::MemoryBlock& m)
        {
            const std::lock_guard guard (lock);
            messages.push_back (m.toString().toStdString());
        };
        receiver.start ("127.0.0.1", relay.port(), blockOf (relayId));
    }

    int port() const { return receiver.boundPort(); }

    std::vector<std::string> received()
    {
        const std::lock_guard guard (lock);
        return messages;
    }

    std::vector<uint32_t> asksAt (TestPeer& peer, const Bytes& identity)
    {
        const auto d = peer.receiveType (4);
        if (! d)
            return {};
        EXPECT_EQ (Bytes (d->bytes.begin() + 5, d->bytes.begin() + 13), identity);
        // 19 bytes come before the list: 13 of header, 4 of stream and 2 of count. Index 17 is the
        // count's low byte, enough for at most 50 numbers of 4 bytes.
        EXPECT_EQ (d->bytes.size(), 19 + 4 * d->bytes[17]);
        const auto ask = ln::udp::readAskAgain (d->bytes.data(), static_cast<int> (d->bytes.size()));
        EXPECT_TRUE (ask);
        EXPECT_EQ (ask->stream, 7);
        return ask->sequences;
    }
};

std::vector<uint32_t> range (uint32_t from, uint32_t to)
{
    std::vector<uint32_t> out;
    for (auto i = from; i != to; ++i)
        out.push_back (i);
    return out;
}

TEST_F (Linked, AsksTheRelayForWhatIsMissingFiftyARound)
{
    ASSERT_TRUE (receiver.isRunning());
    relay.send (port(), beatPacket (100, 40, 0, 1, text ("m")));
    EXPECT_EQ (asksAt (relay, relayId), range (40, 90));
    EXPECT_EQ (asksAt (relay, relayId), range (90, 100));

    for (uint32_t seq = 40; seq < 100; ++seq)
        relay.send (port(), beatPacket (seq, 40, 0, 1, text (std::to_string (seq))));
    // 60 late packets plus the waiting "m" make 61 messages.
    ASSERT_TRUE (waitWithoutMessages ([this] { return received().size() == 61; }));
    EXPECT_EQ (received().front(), "40");
    EXPECT_EQ (received().back(), "m");
    EXPECT_FALSE (receiver.isBeatDirect());
}

TEST_F (Linked, AsksFollowTheDirectPathWhileItIsAlive)
{
    receiver.setDirect (blockOf (directKey), { { "127.0.0.1", producer.port() } });
    clock.advance (200.0);   // the next ping round
    const auto ping = producer.receiveType (5);
    ASSERT_TRUE (ping);
    // A pong is the ping sent back with type 6, so key and time stay as they were.
    auto pong = ping->bytes;
    pong[4] = 6;
    producer.send (port(), pong);
    ASSERT_TRUE (waitWithoutMessages ([this] { return receiver.isDirectAlive(); }));

    producer.send (port(), beatPacket (5, 3, 0, 1, text ("x"), 7, directKey));
    EXPECT_EQ (asksAt (producer, directKey), (std::vector<uint32_t> { 3, 4 }));
    EXPECT_TRUE (receiver.isBeatDirect());

    clock.advance (3000.0);   // the direct path dies; the asks due now go to the relay
    // At exactly 3000 ms the path already counts as dead, while missing packets are given up only
    // after more than 3000, so 3 and 4 are still asked for.
    EXPECT_EQ (asksAt (relay, relayId), (std::vector<uint32_t> { 3, 4 }));
}
} // namespace
