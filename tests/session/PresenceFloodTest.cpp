/*
 * Floods the artist's relay connection with reports that the producer is present and counts the
 * hellos that reach the server. Presence goes from RelayClient's callbacks to
 * ProducerLink::askForHello, which sends nothing itself; the test plays the controller's tick by
 * calling sendHelloIfAsked. A marker message then shows when everything sent earlier has arrived.
 */
#include "relay/BinaryMessages.h"
#include "relay/RelayClient.h"
#include "session/ProducerLink.h"
#include "tests/relay/support/TestServer.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using ln::test::Frame;
using ln::test::TestServer;

constexpr int floodSize = 20000;
const juce::String code = "ABCDEFGH";

// The first frame answers the join; the flood follows at once on the same connection.
std::vector<Frame> joinThenFlood()
{
    std::vector<Frame> frames { Frame::text (R"({"ok": true, "peer": true})") };
    frames.insert (frames.end(), floodSize, Frame::text (R"({"peer": true})"));
    return frames;
}

// Just the first four bytes are compared, so a kind is recognised whatever follows it. The size is
// checked before the comparison to keep it inside a short frame.
bool startsWith (const Frame& frame, const juce::MemoryBlock& message)
{
    return frame.binary && frame.bytes.size() >= 4 && std::memcmp (frame.bytes.data(), message.getData(), 4) == 0;
}

int count (const std::vector<Frame>& frames, const juce::MemoryBlock& kind)
{
    return (int) std::count_if (frames.begin(), frames.end(), [&] (const Frame& f) { return startsWith (f, kind); });
}

// The controller's wiring of presence, as the artist program has it.
struct PresenceFlood : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Declared before the client, so it is still there when the client is destroyed.
    TestServer relayServer { TestServer::Behaviour::greetingWith (joinThenFlood()) };
    ln::RelayClient relay { "artist" };
    ln::ProducerLink link { relay };
    int presenceReports = 0;

    void SetUp() override
    {
        relay.onJoined = [this] {
            ++presenceReports;
            link.askForHello();
        };
        relay.onPeer = [this] (bool present) {
            ++presenceReports;
            if (present)
                link.askForHello();
        };
    }

    // Sends a marker after whatever went before it and waits for it, so that nothing sent earlier is still on its way.
    std::vector<Frame> receivedAfterAMarker()
    {
        const auto marker = ln::wire::beatRestartRequest();
        // Counted before sending, because markers from earlier calls stay in the server's list;
        // the wait is for one more than that.
        const auto markers = count (relayServer.received(), marker);
        link.send (marker);
        EXPECT_TRUE (lntest::runUntil ([&] { return count (relayServer.received(), marker) > markers; }));
        return relayServer.received();
    }
};
} // namespace

TEST_F (PresenceFlood, OneHelloATickAnswersAFloodOfPresence)
{
    const auto hello = ln::wire::hello (code);
    relay.join (relayServer.url(), code, {});
    // The flood gives 20000 reports and the answer to the join two more, 20002 in all.
    ASSERT_TRUE (lntest::runUntil ([this] { return presenceReports == floodSize + 2; }, 60000));
    EXPECT_EQ (count (relayServer.received(), hello), 0) << "a hello waits for the tick";

    link.sendHelloIfAsked (code);
    EXPECT_EQ (count (receivedAfterAMarker(), hello), 1);

    link.sendHelloIfAsked (code);   // the next tick: no presence since the last
    EXPECT_EQ (count (receivedAfterAMarker(), hello), 1);

    // One new report, the 20003rd, is enough for one further hello.
    relayServer.send (Frame::text (R"({"peer": true})"));
    ASSERT_TRUE (lntest::runUntil ([this] { return presenceReports == floodSize + 3; }));
    link.sendHelloIfAsked (code);
    EXPECT_EQ (count (receivedAfterAMarker(), hello), 2);
}
