/*
 * Checks the UDP link over real loopback sockets: hellos, round trips, which packets are let
 * through, the direct path and name look-up. RecordingLink stores what the link's loop passes to
 * handlePacket and counts ticks, with a lock between that thread and the test. Link adds the clock
 * and the peers that play relay, producer and stranger. A test sends packets or moves the clock,
 * then waits for the loop; sync marks the point by which earlier packets have been dealt with, so
 * that a check for nothing having happened means something.
 */
#include "transport/UdpLink.h"

#include "tests/transport/UdpTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <mutex>

using namespace lntest;

namespace
{
// Records what reaches the subclass, and in which round of the loop.
class RecordingLink : public ln::UdpLink
{
public:
    using UdpLink::UdpLink;
    // The loop calls this class's overrides and uses its members, so it has to end before they are
    // destroyed; the base destructor would be too late.
    ~RecordingLink() override { stop(); }

    std::vector<Bytes> handled() const
    {
        // A copy is handed out, since the loop may append as soon as the lock is released.
        const std::lock_guard guard (lock);
        return packets;
    }
    // Holds, for each packet, the number of ticks finished when it was handled; equal numbers mean
    // the same round.
    std::vector<int> handledRounds() const
    {
        const std::lock_guard guard (lock);
        return packetRounds;
    }

    int ticks() const
    {
        const std::lock_guard guard (lock);
        return rounds;
    }

    // Every round writes to the relay, as asks for lost packets may.
    std::atomic<bool> writesEveryRound { false };

    // The first packet handled waits until release(), so that more pile up on the socket.
    void holdFirstPacket()
    {
        const std::lock_guard guard (lock);
        holding = true;
    }
    void release()
    {
        const std::lock_guard guard (lock);
        holding = false;
        changed.notify_all();
    }

private:
    void handlePacket (uint8_t, const uint8_t* data, int length) override
    {
        std::unique_lock guard (lock);
        packets.emplace_back (data, data + length);
        packetRounds.push_back (rounds);
        // Waiting lets go of the lock, so handled() still works while the loop is held. The 20
        // seconds end the wait if a failing test never calls release().
        changed.wait_for (guard, std::chrono::seconds (20), [this] { return ! holding; });
    }
    void tick (double) override
    {
        // The write comes before the count, so a round seen in ticks() has already made its write.
        if (writesEveryRound)
            writeToRelay (blockOf (header (9, relayId) + text ("every round")));
        const std::lock_guard guard (lock);
        ++rounds;
    }

    mutable std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    int rounds = 0;
    std::vector<Bytes> packets;
    std::vector<int> packetRounds;
};

struct Link : ::testing::Test
{
    TestClock clock;
    TestPeer relay, producer, stranger;
    // Declared last, so it stops before the clock its loop reads is destroyed.
    RecordingLink link { clock.function() };

    void startAt (const juce::String& host) { link.start (host, relay.port(), blockOf (relayId)); }
    int port() const { return link.boundPort(); }

    // Sends a packet that reaches the subclass and waits for it: whatever the same peer sent
    // before it has been dealt with by then.
    void sync (TestPeer& from, const Bytes& identity)
    {
        // Type 9 is not one the link deals with itself, so it is passed on to handlePacket.
        const auto marker = header (9, identity) + text ("marker");
        const auto before = link.handled().size();
        from.send (port(), marker);
        ASSERT_TRUE (waitWithoutMessages ([&] { return link.handled().size() > before; }));
        EXPECT_EQ (link.handled().back(), marker);
    }

    static bool receivePingAt (TestPeer& peer, double ms)
    {
        // Pings with another time are skipped; the search ends when receiveType brings nothing
        // more.
        for (auto ping = peer.receiveType (5); ping; ping = peer.receiveType (5))
            if (ping->bytes == timedPacket (5, directKey, ms))
                return true;
        return false;
    }
};

TEST_F (Link, HelloesCarryTheIdentityAndTheTimeEvery500Ms)
{
    startAt ("127.0.0.1");
    ASSERT_TRUE (link.isRunning());
    const auto first = relay.receiveType (1);
    ASSERT_TRUE (first);
    // A hello is type 1, the identity, the sender's time as a double and a zero byte. It leaves
    // from the port the link listens on, so replies find their way back.
    EXPECT_EQ (first->bytes, header (1, relayId) + le (clock.now()) + Bytes { 0 });
    EXPECT_EQ (first->port, port());

    clock.advance (500.0);
    const auto second = relay.receiveType (1);
    ASSERT_TRUE (second);
    EXPECT_EQ (second->bytes, header (1, relayId) + le (clock.now()) + Bytes { 0 });
}

TEST_F (Link, ALiteralRelayAddressIsTakenAtOnceAndANameFromTheFirstReply)
{
    startAt ("127.0.0.1");
    EXPECT_EQ (link.relayAddress(), "127.0.0.1");

    startAt ("localhost");
    EXPECT_EQ (link.relayAddress(), "");
    // While the name's address is not confirmed by a reply, this packet is dropped although its
    // identity is right.
    relay.send (port(), header (9, relayId) + text ("before any reply"));
    const auto hello = relay.receiveType (1);
    ASSERT_TRUE (hello);
    relay.send (port(), timedPacket (2, relayId, clock.now()));
    ASSERT_TRUE (waitWithoutMessages ([this] { return link.relayAddress() == "127.0.0.1"; }));
    sync (relay, relayId);
    EXPECT_EQ (link.handled().size(), 1u);   // only the marker
    EXPECT_TRUE (link.isRelayAlive());
}

TEST_F (Link, TheRoundTripIsSmoothedAndAReplyFromTheFutureLeavesItAlone)
{
    startAt ("127.0.0.1");
    const double sent = clock.now();
    const auto reply = [&] (double echoed, double arrivesAt)
    {
        // The clock is set before sending, so the arrival time is known exactly. It has to differ
        // from the last one, or the wait would end before this reply is read.
        clock.set (arrivesAt);
        relay.send (port(), timedPacket (2, relayId, echoed));
        ASSERT_TRUE (waitWithoutMessages ([&] { return link.lastRelayReplyMs() == arrivesAt; }));
    };
    EXPECT_EQ (link.udpRttMs(), 0.0);
    reply (sent, sent + 40.0);
    EXPECT_DOUBLE_EQ (link.udpRttMs(), 40.0);
    reply (sent + 100.0, sent + 120.0);
    // The first reply sets the value; later ones weigh a fifth: 32 + 4 = 36.
    EXPECT_DOUBLE_EQ (link.udpRttMs(), 0.8 * 40.0 + 0.2 * 20.0);
    reply (sent + 500.0, sent + 200.0);    // from the future
    reply (sent + 300.0 - 10000.0, sent + 300.0);   // 10 s on the way
    // Trips of -300 and 10,000 ms are left out of the average, though both replies still set the
    // last reply time, as the wait in reply shows.
    EXPECT_DOUBLE_EQ (link.udpRttMs(), 36.0);

    clock.advance (6000.0);
    EXPECT_FALSE (link.isRelayAlive());
}

// A time that is not a number would keep the round trip so for good, and with it the ask delay.
TEST_F (Link, AnEchoedTimeThatIsNotANumberLeavesBothRoundTripsAlone)
{
    startAt ("127.0.0.1");
    link.setDirect (blockOf (directKey), {});
    const double sent = clock.now();
    clock.advance (40.0);
    relay.send (port(), timedPacket (2, relayId, sent));
    producer.send (port(), timedPacket (6, directKey, sent));
    ASSERT_TRUE (waitWithoutMessages ([this] { return link.udpRttMs() > 0.0 && link.directRttMs() > 0.0; }));

    // Without this step the last reply times would equal the clock already, and the wait below
    // would prove nothing.
    clock.advance (10.0);
    const auto notANumber = std::numeric_limits<double>::quiet_NaN();
    relay.send (port(), timedPacket (2, relayId, notANumber));
    producer.send (port(), timedPacket (6, directKey, notANumber));
    ASSERT_TRUE (waitWithoutMessages ([this] { return link.lastRelayReplyMs() == clock.now() && link.lastDirectMs() == clock.now(); }));
    EXPECT_EQ (link.udpRttMs(), 40.0);
    EXPECT_EQ (link.directRttMs(), 40.0);
}

TEST_F (Link, ShortWrongAndStrangePacketsReachNoHandler)
{
    startAt ("127.0.0.1");
    const auto beat = header (3, relayId) + Bytes (16, 0);
    // A header takes 13 bytes: 4 of opening, 1 of type and 8 of identity. 12 is one short.
    relay.send (port(), Bytes (beat.begin(), beat.begin() + 12));
    relay.send (port(), text ("LNU2") + Bytes (beat.begin() + 4, beat.end()));
    relay.send (port(), timedPacket (2, relayId, clock.now()));   // a reply is the link's own
    stranger.send (port(), beat);                                 // neither the relay nor the key
    stranger.send (port(), header (3, directKey) + Bytes (16, 0)); // no key set yet
    sync (relay, relayId);
    EXPECT_EQ (link.handled().size(), 1u);

    relay.send (port(), beat);
    sync (relay, relayId);
    EXPECT_EQ (link.handled().size(), 3u);
    EXPECT_FALSE (link.isBeatDirect());
}

TEST_F (Link, WhileTheRelayAddressIsUnknownOnlyARepliesCount)
{
    startAt ("localhost");
    relay.send (port(), header (3, relayId) + Bytes (16, 0));
    relay.send (port(), header (2, relayId) + Bytes (7, 0));   // a reply too short to count
    relay.send (port(), timedPacket (2, relayId, clock.now()));
    ASSERT_TRUE (waitWithoutMessages ([this] { return link.relayAddress().isNotEmpty(); }));
    sync (relay, relayId);
    EXPECT_EQ (link.handled().size(), 1u);
}

TEST_F (Link, APingAdoptsItsSenderWhileNoPeerIsAliveAndIsAlwaysAnswered)
{
    startAt ("127.0.0.1");
    link.setDirect (blockOf (directKey), { { "127.0.0.1", producer.port() } });
    const auto ping = timedPacket (5, directKey, 1.5);
    producer.send (port(), ping);
    const auto pong = producer.receiveType (6);
    ASSERT_TRUE (pong);
    EXPECT_EQ (pong->bytes, timedPacket (6, directKey, 1.5));
    EXPECT_TRUE (link.isDirectAlive());
    EXPECT_EQ (link.directPeer().port, producer.port());

    stranger.send (port(), timedPacket (5, directKey, 2.5));
    EXPECT_TRUE (stranger.receiveType (6));
    EXPECT_EQ (link.directPeer().port, producer.port());

    stranger.send (port(), timedPacket (5, relayId, 2.5));   // the wrong key
    // The producer's later packet shows that the loop has passed the stranger's ping, so receive
    // (0) need not wait.
    sync (producer, directKey);
    EXPECT_FALSE (stranger.receive (0));

    clock.advance (3000.0);   // the path is dead; the next ping adopts whoever sends it
    EXPECT_FALSE (link.isDirectAlive());
    stranger.send (port(), timedPacket (5, directKey, 3.5));
    EXPECT_TRUE (stranger.receiveType (6));
    EXPECT_EQ (link.directPeer().port, stranger.port());
}

TEST_F (Link, PingsGoToTheCandidatesUntilAPongThenToThePeerOnly)
{
    startAt ("127.0.0.1");
    link.setDirect (blockOf (directKey), { { "127.0.0.1", producer.port() }, { "127.0.0.1", stranger.port() } });
    clock.advance (200.0);
    // A round that began before the candidates were set may have pinged already, at the old time.
    EXPECT_TRUE (receivePingAt (producer, clock.now()));
    EXPECT_TRUE (receivePingAt (stranger, clock.now()));

    const double sent = clock.now();
    clock.advance (30.0);
    producer.send (port(), timedPacket (6, directKey, sent));
    ASSERT_TRUE (waitWithoutMessages ([this] { return link.isDirectAlive(); }));
    EXPECT_DOUBLE_EQ (link.directRttMs(), 30.0);
    sync (producer, directKey);

    // Pings from earlier rounds are cleared away, so one found at the stranger would be new.
    producer.drain();
    stranger.drain();
    clock.advance (250.0);
    EXPECT_TRUE (producer.receiveType (5));
    sync (producer, directKey);
    EXPECT_FALSE (stranger.receive (0));

    // The same key with new candidates keeps the peer; another key forgets it.
    link.setDirect (blockOf (directKey), { { "127.0.0.1", stranger.port() } });
    EXPECT_TRUE (link.isDirectAlive());
    link.setDirect (blockOf (Bytes (8, 0x42)), { { "127.0.0.1", stranger.port() } });
    EXPECT_FALSE (link.isDirectAlive());
    EXPECT_EQ (link.directRttMs(), 0.0);
    link.setDirect (blockOf (Bytes (7, 0x42)), {});   // not a key: nothing changes
    clock.advance (200.0);
    const auto another = stranger.receiveType (5);
    ASSERT_TRUE (another);
    // The key of 7 bytes was ignored, so pings still carry the 8-byte one set before it.
    EXPECT_EQ (Bytes (another->bytes.begin() + 5, another->bytes.begin() + 13), Bytes (8, 0x42));
}

TEST_F (Link, SendDirectPutsTheKeyInAndNeedsALivePath)
{
    startAt ("127.0.0.1");
    const auto packet = blockOf (header (4, relayId) + le<int32_t> (1) + le<uint16_t> (0));
    EXPECT_FALSE (link.sendDirect (packet));

    // No candidates are given; the ping that follows brings the path to life by itself.
    link.setDirect (blockOf (directKey), {});
    producer.send (port(), timedPacket (5, directKey, 0.0));
    ASSERT_TRUE (producer.receiveType (6));
    // 12 bytes cannot hold a header, so there is no room for the key, and the packet is refused
    // even with a live path.
    EXPECT_FALSE (link.sendDirect (blockOf (Bytes (12, 0))));
    EXPECT_TRUE (link.sendDirect (packet));
    const auto got = producer.receiveType (4);
    ASSERT_TRUE (got);
    EXPECT_EQ (got->bytes, header (4, directKey) + le<int32_t> (1) + le<uint16_t> (0));

    clock.advance (3000.0);
    EXPECT_FALSE (link.sendDirect (packet));
}

TEST_F (Link, BeatDataWithTheKeyCountsAsDirectFromAnySender)
{
    startAt ("127.0.0.1");
    link.setDirect (blockOf (directKey), {});
    stranger.send (port(), header (3, directKey) + Bytes (16, 0));
    sync (stranger, directKey);
    // The beat packet and the marker, although the stranger was never made the peer.
    EXPECT_EQ (link.handled().size(), 2u);
    EXPECT_TRUE (link.isBeatDirect());
}

TEST_F (Link, AtMost64PacketsAreReadInOneRound)
{
    startAt ("127.0.0.1");
    sync (relay, relayId);
    link.holdFirstPacket();
    // The loop is stuck on the first of these, so the other 99 gather on the socket.
    for (int i = 0; i < 100; ++i)
        relay.send (port(), header (9, relayId) + le (i));
    ASSERT_TRUE (waitWithoutMessages ([this] { return link.handled().size() == 2; }));
    link.release();
    ASSERT_TRUE (waitWithoutMessages ([this] { return link.handled().size() == 101; }));
    const auto rounds = link.handledRounds();
    // The marker from sync is left out. The held packet is the first of its round, so 64 includes
    // it and 36 remain for later rounds.
    EXPECT_EQ (std::count (rounds.begin() + 1, rounds.end(), rounds[1]), 64);
}

TEST_F (Link, AnIdentityOfAnotherLengthLeavesTheLinkStopped)
{
    link.start ("127.0.0.1", relay.port(), blockOf (Bytes (7, 1)));
    EXPECT_FALSE (link.isRunning());
    EXPECT_EQ (link.boundPort(), 0);
    // Waits 300 ms to show that no hello goes out.
    EXPECT_FALSE (relay.receive (300));
    EXPECT_FALSE (link.isRelayAlive());
    EXPECT_FALSE (link.isDirectAlive());
}

TEST (LinkLookUp, ALiteralAddressIsKeptAndANameLookedUpAsIpv4)
{
    struct Case
    {
        const char* host;
        const char* address;
    };
    // Names under .invalid are reserved and never resolve; a failed look-up gives an empty string.
    for (const auto& c : { Case { "127.0.0.1", "127.0.0.1" }, Case { "localhost", "127.0.0.1" },
                           Case { "nonexistent.invalid", "" }, Case { "", "" } })
        EXPECT_EQ (ln::UdpLink::lookUpIpv4 (c.host), c.address) << c.host;
}

// A relay host name that does not resolve is looked up again at most once a hello interval, however
// often the loop writes to the relay: a look-up may block the loop. Once it resolves, it stays.
TEST (LinkLookUp, AFailedLookUpIsTriedAgainAtMostOnceAHelloInterval)
{
    struct Case
    {
        const char* host;
        int failures;                   // before the test's resolver gives an address; -1: the real look-up
        std::vector<double> lookUpsAt;  // ms after the start
    };
    const Case cases[] = {
        { "nonexistent.invalid", -1, { 0.0, 500.0, 1000.0, 1500.0 } },
        { "relay.invalid", 2, { 0.0, 500.0, 1000.0 } },
    };
    for (const auto& c : cases)
    {
        TestClock clock;
        TestPeer relay;
        // The loop's look-ups add to this while the test reads it, hence atomic; declared before
        // the link, it outlives the loop.
        std::atomic<int> lookUps { 0 };
        RecordingLink link { clock.function(), [&] (const juce::String& host) {
                                const int made = ++lookUps;
                                if (c.failures < 0)
                                    return ln::UdpLink::lookUpIpv4 (host);
                                // With 2 failures the third look-up, at 1000 ms, succeeds, and
                                // none follows at 1500.
                                return made > c.failures ? juce::String ("127.0.0.1") : juce::String();
                            } };
        link.writesEveryRound = true;
        link.start (c.host, relay.port(), blockOf (relayId));
        // Several rounds, each writing to the relay, at every time: then the look-ups made so far are
        // the ones due by now.
        for (double after = 0.0; after < 1800.0; after += 100.0)
        {
            const int rounds = link.ticks();
            // A round already under way may have read the old time; three more ticks take in whole
            // rounds at the new one.
            ASSERT_TRUE (waitWithoutMessages ([&] { return link.ticks() >= rounds + 3; })) << c.host;
            // At 700 ms the look-ups at 0 and 500 are due, so 2 are expected.
            const auto due = std::count_if (c.lookUpsAt.begin(), c.lookUpsAt.end(), [&] (double at) { return at <= after; });
            EXPECT_EQ (lookUps, due) << c.host << " at " << after << " ms";
            clock.advance (100.0);
        }
        // Once the name resolves, a hello has to reach the relay.
        if (c.failures >= 0)
        {
            EXPECT_TRUE (relay.receiveType (1)) << c.host;
        }
    }
}
} // namespace
