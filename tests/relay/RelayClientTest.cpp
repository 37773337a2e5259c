/*
 * Drives a RelayClient against scripted servers and compares, in order, the callbacks it makes and
 * the frames it sends. A test usually joins, waits until the server holds the join request, lets
 * the server say JSON texts, and then runs the message loop until the log has the expected number
 * of lines. Whole logs are compared where possible, so a missing, surplus or misplaced callback
 * fails the test. Moves use a second server whose address is only known at run time, so it is
 * spliced into the JSON.
 */
#include "relay/RelayClient.h"
#include "tests/support/LocalAddress.h"
#include "tests/support/MessageLoop.h"
#include "tests/relay/support/RawWebSocketServer.h"
#include "tests/relay/support/TestServer.h"

#include <gtest/gtest.h>

namespace ln::test
{
using lntest::runPosted;
using lntest::runUntil;
using lntest::waitWithoutMessages;

namespace
{
// Every callback of a relay client as one line of text, in the order they came.
struct CallbackLog
{
    // The lambdas keep a pointer to this log, so it must stay at its address for as long as the
    // client can call back.
    explicit CallbackLog (RelayClient& client)
    {
        client.onJoined = [this] { add ("joined"); };
        client.onPeer = [this] (bool present) { add ("peer " + yesNo (present)); };
        client.onBinary = [this] (const juce::MemoryBlock& m) { add ("binary " + m.toString()); };
        client.onError = [this] (const juce::String& message, bool fatal) { add ((fatal ? "fatal: " : "error: ") + message); };
        client.onVoice = [this] (const juce::String& url, const juce::String& producer, const juce::String& artist)
        {
            // The brackets keep empty strings visible: a voice error shows up as "voice [] [] []".
            add ("voice [" + url + "] [" + producer + "] [" + artist + "]");
        };
        client.onHours = [this] (int secondsLeft, bool counting) { add ("hours " + juce::String (secondsLeft) + " " + yesNo (counting)); };
        client.onUdp = [this] (const juce::String& host, int port, const juce::MemoryBlock& id)
        {
            // A group size of 0 leaves out the spaces between bytes, so the bytes 0a, ff, 10 read
            // "0aff10".
            add ("udp " + host + ":" + juce::String (port) + " id " + juce::String::toHexString (id.getData(), (int) id.getSize(), 0));
        };
        client.onUdpPeer = [this] (bool up) { add ("udp peer " + yesNo (up)); };
        client.onUdpDirect = [this] (const juce::MemoryBlock& key, const std::vector<UdpEndpoint>& candidates)
        {
            auto line = "udp direct key " + juce::String::toHexString (key.getData(), (int) key.getSize(), 0);
            // Candidates are appended in the order given, so one line checks the key, the
            // filtering and the order together.
            for (const auto& candidate : candidates)
                line << " " << candidate.host << ":" << candidate.port;
            add (line);
        };
    }

    static juce::String yesNo (bool b) { return b ? "yes" : "no"; }
    void add (const juce::String& line) { lines.add (line); }

    // Waits for so many callbacks, then lets anything already posted arrive too.
    juce::StringArray waitFor (int count)
    {
        // A wait that fails is not reported here. The shorter list is returned, and the caller's
        // comparison shows what is missing.
        runUntil ([&] { return lines.size() >= count; });
        // Without this a surplus callback, such as a second "joined", could come after the
        // comparison and go unnoticed.
        runPosted();
        return lines;
    }

    juce::StringArray lines;
};

class RelayClientTest : public testing::Test
{
protected:
    RelayClientTest()
    {
        // Set before any join, because the join request is built from these values. The expected
        // texts below repeat them literally.
        client.who = "0123456789abcdef0123456789abcdef";
        client.name = "Mia";
        client.token = "account-token";
    }

    // Joins the server and waits until it has the join request.
    void joinAt (TestServer& relay, const juce::String& host = "127.0.0.1")
    {
        // A test may join the same server twice, so the wait is for one request more than before,
        // not for a first one.
        const auto before = relay.received().size();
        client.join (relay.url (host), "ABCD2345", {});
        ASSERT_TRUE (waitWithoutMessages ([&] { return relay.received().size() > before; }));
    }

    void say (TestServer& relay, const std::vector<std::string>& texts)
    {
        // One text frame for each entry, sent without waiting for the client to handle the one
        // before.
        for (const auto& text : texts)
            relay.send (Frame::text (text));
    }

    // The order of these three matters: the log attaches itself to the client, so the client must
    // be built first. Destruction runs backwards, so the relay outlives the client connected to
    // it.
    TestServer relay;
    RelayClient client { "artist" };
    CallbackLog log { client };
};

// Comparing the whole list of frames also proves that nothing but the join request was sent.
TEST_F (RelayClientTest, theJoinRequestGoesOutOnceTheConnectionIsUp)
{
    joinAt (relay);
    EXPECT_EQ (relay.received(), std::vector<Frame> { Frame::text (
        R"({"role": "artist", "room": "ABCD2345", "moves": true, "who": "0123456789abcdef0123456789abcdef", "name": "Mia", "token": "account-token"})") });
    EXPECT_EQ (client.url, relay.url());
}

TEST_F (RelayClientTest, sendUdpLocalNamesTheAddressAndPort)
{
    // The relay has not answered with "ok" here, so this also shows that the message goes out
    // before the welcome. Frame 0 is the join and frame 1 the address, with the port as a JSON
    // number.
    joinAt (relay);
    client.sendUdpLocal ("192.168.1.20", 50123);
    ASSERT_TRUE (waitWithoutMessages ([&] { return relay.received().size() == 2; }));
    EXPECT_EQ (relay.received()[1], Frame::text (R"({"udp_local": ["192.168.1.20", 50123]})"));
}

//==============================================================================
struct MessagesCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    // Sent in this order once the join request has arrived.
    std::vector<std::string> relaySays;
    // The complete log expected afterwards, not just a part of it.
    juce::StringArray callbacks;
};

// GoogleTest finds this by argument lookup and prints the name in failures, where it would
// otherwise dump the bytes of the struct.
void PrintTo (const MessagesCase& c, std::ostream* os) { *os << c.name; }

class RelayMessages : public RelayClientTest, public testing::WithParamInterface<MessagesCase> {};

TEST_P (RelayMessages, giveTheirCallbacks)
{
    // Joins by name rather than by number, because the case without an IP expects the host from
    // the join address, "localhost", in its callback.
    joinAt (relay, "localhost");
    say (relay, GetParam().relaySays);
    EXPECT_EQ (log.waitFor (GetParam().callbacks.size()), GetParam().callbacks);
}

// The UDP id keeps only whole pairs of hex digits: "0a:ff-1G0" loses its colon, dash and G and
// gives 0aff10, while "abc" loses its odd last digit and gives ab. The UDP callback comes before
// "joined" although both stem from one message. An "ok" of false still lets the peer through, but
// an error suppresses everything else in its message and the welcome after it. Of the direct
// candidates only two-element lists survive, and 1e300 seconds becomes the largest int,
// 2147483647.
INSTANTIATE_TEST_SUITE_P (RelayClient, RelayMessages, testing::Values (
    MessagesCase { "okAlone", { R"({"ok": true})" }, { "joined" } },
    MessagesCase { "okWithPeer", { R"({"ok": true, "peer": true})" }, { "joined", "peer yes" } },
    MessagesCase { "okFalseIsNoWelcome", { R"({"ok": false, "peer": true})" }, { "peer yes" } },
    MessagesCase { "errorBeatsOk", { R"({"ok": true, "peer": true, "error": "The room is full"})", R"({"ok": true})" },
                   { "fatal: The room is full" } },
    MessagesCase { "udpWithoutIpUsesTheRelaysHost", { R"({"ok": true, "udp": {"id": "0a:ff-1G0", "ip": "", "port": 40000}})" },
                   { "udp localhost:40000 id 0aff10", "joined" } },
    MessagesCase { "udpWithIp", { R"({"ok": true, "udp": {"id": "abc", "ip": "203.0.113.5", "port": 5000}})" },
                   { "udp 203.0.113.5:5000 id ab", "joined" } },
    MessagesCase { "udpDirectKeepsOnlyPairs",
                   { R"({"udp_direct": {"key": "00ff", "to": [["198.51.100.7", 6000], ["lonely"], 7, ["a", 1, 2], ["10.0.0.2", 6001]]}})" },
                   { "udp direct key 00ff 198.51.100.7:6000 10.0.0.2:6001" } },
    MessagesCase { "textThatIsNotJsonIsIgnored", { "not json {", "[1, 2]", R"("ok")", R"({"ok": true})" }, { "joined" } },
    MessagesCase { "presenceComesAndGoes", { R"({"ok": true})", R"({"peer": true})", R"({"peer": false})" },
                   { "joined", "peer yes", "peer no" } },
    MessagesCase { "voiceHoursAndUdpPeer",
                   { R"({"voice": {"url": "wss://voice.example", "producer": "p", "artist": "a"}})", R"({"voice_error": "busy"})",
                     R"({"hours": {"seconds_left": 3600, "counting": true}})", R"({"udp_peer": true})" },
                   { "voice [wss://voice.example] [p] [a]", "voice [] [] []", "hours 3600 yes", "udp peer yes" } },
    MessagesCase { "outOfRangeNumbersAreClamped", { R"({"hours": {"seconds_left": 1e300, "counting": 1}})" },
                   { "hours 2147483647 yes" } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (RelayClientTest, binaryMessagesPassOnlyWhileJoined)
{
    // Frames on one connection arrive in order, so once "after" is logged, "before" has already
    // been handled and dropped for coming ahead of the welcome.
    joinAt (relay);
    relay.send (Frame::data ("before"));
    say (relay, { R"({"ok": true})" });
    relay.send (Frame::data ("after"));
    EXPECT_EQ (log.waitFor (2), juce::StringArray ({ "joined", "binary after" }));
    EXPECT_TRUE (client.isJoined());
}

TEST_F (RelayClientTest, aRelayErrorClosesTheConnection)
{
    // The peer is forgotten without a "peer no": after a fatal error the log ends with the error
    // itself.
    joinAt (relay);
    say (relay, { R"({"ok": true, "peer": true})", R"({"error": "The session has ended"})" });
    EXPECT_EQ (log.waitFor (3), juce::StringArray ({ "joined", "peer yes", "fatal: The session has ended" }));
    EXPECT_FALSE (client.webSocket.isOpen());
    EXPECT_FALSE (client.isJoined());
    EXPECT_FALSE (client.hasPeer());
}

TEST_F (RelayClientTest, closingLeavesTheRoomAndTheProducer)
{
    joinAt (relay);
    say (relay, { R"({"ok": true, "peer": true})" });
    // Both callbacks must have come before closing, or there would be no joined state and no peer
    // for close() to clear.
    ASSERT_EQ (log.waitFor (2).size(), 2);

    client.close();
    EXPECT_FALSE (client.webSocket.isOpen());
    EXPECT_FALSE (client.isJoined());
    EXPECT_FALSE (client.hasPeer());
}

TEST_F (RelayClientTest, aJoinOfItsOwnAfterAMoveIsNotAMoveAnyMore)
{
    TestServer next;
    joinAt (relay);
    say (relay, { R"({"ok": true})", R"({"move": {"url": ")" + next.url().toStdString() + R"(", "ticket": "T-1"}})" });
    // The second server's first frame is the join that follows the move. Only then can wasMoved()
    // be relied on, since the client acts on the move while messages run.
    ASSERT_TRUE (runUntil ([&] { return next.received().size() == 1; }));
    ASSERT_TRUE (client.wasMoved());

    // Goes to the server the client was moved to, which holds one request already, so joinAt waits
    // for the second. The mark of the move goes, but the room stays the same.
    joinAt (next);
    EXPECT_FALSE (client.wasMoved());
    EXPECT_EQ (client.currentRoom(), "ABCD2345");
}

TEST_F (RelayClientTest, aLostConnectionIsReportedAsConnectionLost)
{
    joinAt (relay);
    say (relay, { R"({"ok": true, "peer": true})" });
    ASSERT_EQ (log.waitFor (2).size(), 2);

    // A loss is an "error", not "fatal", and as with a relay error no "peer no" is logged although
    // hasPeer() turns false.
    relay.dropNewest();
    EXPECT_EQ (log.waitFor (3), juce::StringArray ({ "joined", "peer yes", "error: Connection lost" }));
    EXPECT_FALSE (client.isJoined());
    EXPECT_FALSE (client.hasPeer());
}

TEST_F (RelayClientTest, aMoveWithoutAnAddressEndsAsConnectionLost)
{
    joinAt (relay);
    // With no address there is nowhere to go on to, so the session ends in the same non-fatal way
    // as a dropped connection.
    say (relay, { R"({"ok": true})", R"({"move": {"ticket": "T-1"}})" });
    EXPECT_EQ (log.waitFor (2), juce::StringArray ({ "joined", "error: Connection lost" }));
}

TEST_F (RelayClientTest, aMoveCarriesTheTicketInsteadOfTheTokenAndDoesNotWelcomeAgain)
{
    TestServer next;
    joinAt (relay);
    say (relay, { R"({"ok": true, "peer": true})" });
    // The client must be welcomed before the move; the test after this one covers a move that
    // comes earlier.
    ASSERT_EQ (log.waitFor (2).size(), 2);

    say (relay, { R"({"move": {"url": ")" + next.url().toStdString() + R"(", "ticket": "T-1"}})" });
    ASSERT_TRUE (runUntil ([&] { return next.received().size() == 1; }));
    // Everything but the last key equals the first join: "ticket" stands where "token" stood.
    EXPECT_EQ (next.received()[0], Frame::text (
        R"({"role": "artist", "room": "ABCD2345", "moves": true, "who": "0123456789abcdef0123456789abcdef", "name": "Mia", "ticket": "T-1"})"));
    EXPECT_TRUE (client.wasMoved());
    EXPECT_EQ (client.url, next.url());

    say (next, { R"({"ok": true, "peer": true})" });
    // "peer no" comes from leaving the first relay and "peer yes" from the second one's welcome.
    // There is no second "joined", because for the user the session never stopped.
    EXPECT_EQ (log.waitFor (4), juce::StringArray ({ "joined", "peer yes", "peer no", "peer yes" }));
    // The client has to let go of the old relay too, not merely open the new connection.
    EXPECT_TRUE (waitWithoutMessages ([&] { return relay.endedConnections() == 1; }));
}

TEST_F (RelayClientTest, aMoveBeforeTheWelcomeStillWelcomesOnTheNextRelay)
{
    TestServer next;
    joinAt (relay);
    // No "ok" was sent first, so there is no session to carry over: wasMoved() stays false and the
    // next relay's "ok" counts as the first welcome.
    say (relay, { R"({"move": {"url": ")" + next.url().toStdString() + R"(", "ticket": "T-2"}})" });
    ASSERT_TRUE (runUntil ([&] { return next.received().size() == 1; }));
    EXPECT_FALSE (client.wasMoved());

    say (next, { R"({"ok": true})" });
    EXPECT_EQ (log.waitFor (1), juce::StringArray ({ "joined" }));
}

TEST_F (RelayClientTest, aRelayThatGoesSilentIsLostLikeAnyConnection)
{
    RawWebSocketServer silent;
    // Set before joining, and short so that the test need not wait long. The server answers the
    // join and then sends nothing more, which has to end in the same error as a dropped
    // connection.
    client.webSocket.setSilenceLimit (std::chrono::milliseconds (500));
    client.join (silent.url(), "ABCD2345", {});
    ASSERT_TRUE (silent.acceptAndUpgrade());
    ASSERT_TRUE (silent.readFrame().has_value());   // the join
    ASSERT_TRUE (silent.sendText (R"({"ok": true})"));

    EXPECT_EQ (log.waitFor (2), juce::StringArray ({ "joined", "error: Connection lost" }));
    EXPECT_FALSE (client.webSocket.isOpen());
    EXPECT_FALSE (client.isJoined());
}

//==============================================================================
TEST (TokenMayGoTo, anyTlsAddressAndPlainOnesOnlyOnThisMachine)
{
    const std::pair<const char*, bool> cases[] = {
        { "wss://relay.example", true },          { "wss://192.0.2.2:8443/r", true },
        { "ws://localhost:7000/", true },         { "ws://127.0.0.1:7000", true },
        { "ws://127.8.9.10", true },              { "ws://relay.example", false },
        { "ws://192.0.2.2:7000/", false },        { "ws://localhost.relay.example/", false },
        { "ws://127.0.0.1.relay.example/", false }, { "ws://127.0.0.1@relay.example/", false },
    };
    for (const auto& [url, mayGo] : cases)
    {
        const auto address = WebSocket::parseAddress (url);
        // Refused addresses must parse as well, so that a false comes from tokenMayGoTo and not
        // from the parser.
        ASSERT_TRUE (address.has_value()) << url;
        EXPECT_EQ (tokenMayGoTo (*address), mayGo) << url;
    }
}

// The account token goes in clear only to this machine; a redirection without a ticket is no
// way around that.
struct TokenCase
{
    const char* name;
    bool loopback;   // else this machine's address on its network, as a host elsewhere
    // Whether the client gets to the target by a move from the first relay instead of joining it
    // directly.
    bool moved;
    // Whether the join that reaches the target is expected to contain the account token.
    bool token;
};

void PrintTo (const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenInClear : public RelayClientTest, public testing::WithParamInterface<TokenCase> {};

TEST_P (TokenInClear, goesOnlyToThisMachine)
{
    const auto& param = GetParam();
    // A machine without a network has no second address, so those cases are skipped rather than
    // failed.
    const auto host = param.loopback ? juce::String ("localhost") : lntest::nonLoopbackAddress();
    if (host.isEmpty())
        GTEST_SKIP() << "this machine has no address but its loopback one";

    // The target has to listen beyond loopback, or the cases with the network address could not
    // connect.
    TestServer target (TestServer::Behaviour::onEveryAddress());
    if (param.moved)
    {
        joinAt (relay);
        // An empty ticket counts as none, so the client falls back to the account token and the
        // rule for plain addresses applies again.
        say (relay, { R"({"ok": true})", R"({"move": {"url": ")" + target.url (host).toStdString() + R"(", "ticket": ""}})" });
    }
    else
    {
        client.join (target.url (host), "ABCD2345", {});
    }

    ASSERT_TRUE (runUntil ([&] { return target.received().size() == 1; })) << "no join at " << target.url (host);
    const auto join = juce::String (target.received()[0].bytes);
    // Checked first so that a missing token means it was held back, not that some other frame was
    // read.
    EXPECT_TRUE (join.contains (R"("room": "ABCD2345")")) << join;
    EXPECT_EQ (join.contains ("account-token"), param.token) << join;
}

// The expected token follows the loopback column alone; being moved makes no difference.
INSTANTIATE_TEST_SUITE_P (RelayClient, TokenInClear, testing::Values (
    TokenCase { "joinOnLoopback", true, false, true },
    TokenCase { "moveToLoopback", true, true, true },
    TokenCase { "joinElsewhere", false, false, false },
    TokenCase { "moveElsewhere", false, true, false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
const juce::File certificates = juce::File (LUMENOOK_TEST_CERTIFICATES);

// The certificate files are those for localhost, which is why the TLS tests address these servers
// by that name and not by 127.0.0.1.
TestServer::Behaviour secureRelay()
{
    return TestServer::Behaviour::secure ({ certificates.getChildFile ("localhost.pem"), certificates.getChildFile ("localhost-key.pem") });
}

TEST_F (RelayClientTest, aMoveFromTlsToPlainTextIsRefusedAsALostConnection)
{
    TestServer secure (secureRelay()), secureNext (secureRelay()), plainNext;
    // Has to come before the join, since the servers' certificate is checked against this test
    // authority during the TLS handshake.
    client.webSocket.trustOnlyAuthoritiesIn (certificates.getChildFile ("test-ca.pem"));
    joinAt (secure, "localhost");
    say (secure, { R"({"ok": true, "peer": true})", R"({"move": {"url": ")" + plainNext.url().toStdString() + R"(", "ticket": "T-1"}})" });

    EXPECT_EQ (log.waitFor (3), juce::StringArray ({ "joined", "peer yes", "error: Connection lost" }));
    EXPECT_FALSE (client.webSocket.isOpen());
    EXPECT_FALSE (client.hasPeer());
    // The client did not even ask the plain server for a WebSocket, so the ticket never travelled
    // unencrypted.
    EXPECT_EQ (plainNext.upgradeRequests(), 0);

    // The counterpart with the same client: after the refusal it can join again, and a move
    // between two TLS servers goes through. That shows the refusal above was due to the plain
    // address and not to moves from TLS in general.
    joinAt (secure, "localhost");
    say (secure, { R"({"ok": true})", R"({"move": {"url": ")" + secureNext.url ("localhost").toStdString() + R"(", "ticket": "T-2"}})" });
    ASSERT_TRUE (runUntil ([&] { return secureNext.received().size() == 1; })) << "a move that keeps TLS is followed";
    EXPECT_TRUE (juce::String (secureNext.received()[0].bytes).contains (R"("ticket": "T-2")"));
}

} // namespace
} // namespace ln::test
