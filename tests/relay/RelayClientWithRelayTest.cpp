// The relay client against the devstack relay program.

#include "relay/RelayClient.h"
#include "tests/support/MessageLoop.h"
#include "tests/relay/support/RelayProcess.h"

#include <gtest/gtest.h>

namespace ln::test
{
using lntest::runPosted;
using lntest::runUntil;

namespace
{
// The control commands below spell this code out inside their JSON, so both must change together.
const juce::String code = "ABCD2345";

// Each test gets its own relay process and a control channel to it, through which the test orders
// moves, drops and errors and reads the relay's reports. The client's callbacks end up in one list
// of events.
class RelayClientWithRelay : public testing::Test
{
protected:
    RelayClientWithRelay()
    {
        client.name = "Mia";
        client.token = "account-token";
        client.onJoined = [this] { events.add ("joined"); };
        client.onPeer = [this] (bool present) { events.add (present ? "peer yes" : "peer no"); };
        client.onError = [this] (const juce::String& message, bool fatal) { events.add ((fatal ? "fatal: " : "error: ") + message); };
        client.onBinary = [this] (const juce::MemoryBlock& message) { events.add ("binary " + message.toString()); };
    }

    // Returns as soon as there are enough events and does not look for more. Tests that must rule
    // out a surplus event call runPosted() before comparing.
    bool waitForEvents (int count) { return runUntil ([&] { return events.size() >= count; }); }

    // The relay's report of the artist's last join, from its control channel.
    const juce::var* artistJoinReport (RelayControl& reports, int from = 0)
    {
        return reports.waitFor ([] (const juce::var& m) { return m["event"] == "join" && m["role"] == "artist"; }, from);
    }

    // Must stay ahead of the control channel, which is built from the relay's address.
    RelayProcess relay;
    RelayControl control { relay.url() };
    RelayClient client { "artist" };
    juce::StringArray events;
};

TEST_F (RelayClientWithRelay, anUnknownRoomIsAFatalErrorTheArtistCanActOn)
{
    // No producer has opened this room. The relay's text shows the code in two groups, ZZZZ-9999,
    // though it was sent without the dash.
    client.join (relay.url(), "ZZZZ9999", {});
    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (events[0], "fatal: No live session has the code ZZZZ-9999. Check the code with the producer, "
                          "or ask them to start the session");
    EXPECT_FALSE (client.webSocket.isOpen());
}

TEST_F (RelayClientWithRelay, joinsTheProducersRoomAndFollowsTheirPresence)
{
    // The producer comes first because the room must exist before the artist joins; otherwise the
    // join ends in the fatal error of the test above.
    Producer producer (relay.url(), code);
    client.join (relay.url(), code, {});
    ASSERT_TRUE (waitForEvents (2));
    EXPECT_EQ (events, juce::StringArray ({ "joined", "peer yes" }));
    // Presence goes both ways: the producer is told about the artist too.
    EXPECT_NE (producer.waitFor ([] (const juce::var& m) { return m["peer"] == juce::var (true); }), nullptr);

    const auto* report = artistJoinReport (control);
    ASSERT_NE (report, nullptr);
    EXPECT_EQ ((*report)["name"], "Mia");
    // The report says only whether a token came, not which one.
    EXPECT_EQ ((*report)["has_token"], juce::var (true));

    producer.socket.close();
    ASSERT_TRUE (waitForEvents (3));
    EXPECT_EQ (events[2], "peer no");
}

TEST_F (RelayClientWithRelay, binaryMessagesAreForwardedBothWays)
{
    Producer producer (relay.url(), code);
    client.join (relay.url(), code, {});
    // Both sides must be in the room before anything is sent, as the client drops binary messages
    // that come ahead of its welcome.
    ASSERT_TRUE (waitForEvents (2));

    // The length of 4 leaves out the literal's terminating zero.
    ASSERT_TRUE (producer.socket.sendBinary (juce::MemoryBlock ("RSWK", 4)));
    ASSERT_TRUE (client.webSocket.sendBinary (juce::MemoryBlock ("RSHI", 4)));

    ASSERT_TRUE (waitForEvents (3));
    EXPECT_EQ (events[2], "binary RSWK");
    ASSERT_TRUE (runUntil ([&] { return ! producer.binaries.empty(); }));
    EXPECT_EQ (producer.binaries[0], juce::MemoryBlock ("RSHI", 4));
}

TEST_F (RelayClientWithRelay, aMoveToAnotherRelayUsesTheTicketAndKeepsTheSession)
{
    RelayProcess next;
    RelayControl nextControl (next.url());
    Producer producer (relay.url(), code);
    // A producer waits at each relay, so the client sees a peer again after the move. This is
    // where the second "peer yes" comes from.
    Producer producerThere (next.url(), code);
    // The second relay has to know the ticket before the move is ordered, or the client could
    // arrive with one it does not accept.
    ASSERT_TRUE (nextControl.command (R"({"control": "allow_ticket", "room": "ABCD2345", "ticket": "T-1"})"));

    client.join (relay.url(), code, {});
    ASSERT_TRUE (waitForEvents (2));

    ASSERT_TRUE (control.command (R"({"control": "move", "room": "ABCD2345", "role": "artist", "url": ")"
                                  + next.url() + R"(", "ticket": "T-1"})"));
    // Read from the second relay's channel: the join there carried the ticket and not the account
    // token.
    const auto* report = artistJoinReport (nextControl);
    ASSERT_NE (report, nullptr);
    EXPECT_EQ ((*report)["has_ticket"], juce::var (true));
    EXPECT_EQ ((*report)["has_token"], juce::var (false));

    ASSERT_TRUE (waitForEvents (4));
    // Gives a wrongly repeated "joined" the chance to arrive before the comparison.
    runPosted();
    EXPECT_EQ (events, juce::StringArray ({ "joined", "peer yes", "peer no", "peer yes" }));
    EXPECT_TRUE (client.isJoined());
}

TEST_F (RelayClientWithRelay, aDroppedConnectionIsLostAndARejoinIsWelcomedAgain)
{
    Producer producer (relay.url(), code);
    client.join (relay.url(), code, {});
    ASSERT_TRUE (waitForEvents (2));

    // Cuts only the artist's connection. The relay and the producer stay, so the room is still
    // there for the second join.
    ASSERT_TRUE (control.command (R"({"control": "drop", "room": "ABCD2345", "role": "artist"})"));
    ASSERT_TRUE (waitForEvents (3));
    EXPECT_EQ (events[2], "error: Connection lost");
    EXPECT_FALSE (client.webSocket.isOpen());

    client.join (relay.url(), code, {});
    // Two events more than the three so far. Unlike a move, a join after a loss starts afresh and
    // reports "joined" again.
    ASSERT_TRUE (waitForEvents (5));
    EXPECT_EQ (events, juce::StringArray ({ "joined", "peer yes", "error: Connection lost", "joined", "peer yes" }));
}

TEST_F (RelayClientWithRelay, anErrorFromTheRelayEndsTheSession)
{
    Producer producer (relay.url(), code);
    client.join (relay.url(), code, {});
    ASSERT_TRUE (waitForEvents (2));

    ASSERT_TRUE (control.command (R"({"control": "error", "room": "ABCD2345", "role": "artist", "text": "The session has ended"})"));
    ASSERT_TRUE (waitForEvents (3));
    // The error must be the last event: a "peer no" or "Connection lost" after it would show up
    // here.
    runPosted();
    EXPECT_EQ (events, juce::StringArray ({ "joined", "peer yes", "fatal: The session has ended" }));
}

} // namespace
} // namespace ln::test
