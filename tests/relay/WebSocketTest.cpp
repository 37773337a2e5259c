/*
 * Exercises WebSocket against servers on the local machine: address parsing, message order and
 * queueing, loss reports, TLS checks, thread clean-up, framing and the silence limit. Most tests
 * share a fixture that pairs one socket with a Recorder of its callbacks. The choice of wait
 * matters: runUntil lets posted callbacks through, while waitWithoutMessages holds them back and
 * watches what other threads do. Tests that expect no further callback finish with runPosted, so
 * that a late one would be recorded before the check.
 */
#include "relay/WebSocket.h"
#include "tests/support/MessageLoop.h"
#include "tests/relay/support/RawWebSocketServer.h"
#include "tests/relay/support/TestServer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ln::test
{
using lntest::runPosted;
using lntest::runUntil;
using lntest::waitWithoutMessages;

namespace
{
using Address = WebSocket::Address;
using Behaviour = TestServer::Behaviour;

struct AddressCase
{
    const char* url;
    std::optional<Address> expected;
};

void PrintTo (const AddressCase& c, std::ostream* os) { *os << c.url; }

class AddressParsing : public testing::TestWithParam<AddressCase> {};

TEST_P (AddressParsing, readsSchemeHostPortAndPath)
{
    const auto parsed = WebSocket::parseAddress (GetParam().url);
    const auto& expected = GetParam().expected;
    // Leaves the test when just one side has a value. After the return below, both have one and
    // can be read.
    ASSERT_EQ (parsed.has_value(), expected.has_value());
    if (! expected.has_value())
        return;
    EXPECT_EQ (parsed->secure, expected->secure);
    EXPECT_EQ (parsed->host, expected->host);
    EXPECT_EQ (parsed->port, expected->port);
    EXPECT_EQ (parsed->path, expected->path);
}

// The scheme may be in any case, a missing path becomes "/", and a missing port becomes 443 for
// wss and 80 for ws. A written port must be a whole number from 1 to 65535, and an empty host is
// refused. The values in Address stand in the order secure, host, path, port.
INSTANTIATE_TEST_SUITE_P (WebSocket, AddressParsing, testing::Values (
    AddressCase { "WSS://relay.example:8443/room/join?code=ABCD2345&x=1",
                  Address { true, "relay.example", "/room/join?code=ABCD2345&x=1", 8443 } },
    AddressCase { "wss://relay.example", Address { true, "relay.example", "/", 443 } },
    AddressCase { "ws://relay.example", Address { false, "relay.example", "/", 80 } },
    AddressCase { "Ws://127.0.0.1:65535/", Address { false, "127.0.0.1", "/", 65535 } },
    AddressCase { "ws://host/a:b", Address { false, "host", "/a:b", 80 } },   // a colon in the path is no port
    AddressCase { "http://relay.example/", std::nullopt },
    AddressCase { "wss:/relay.example", std::nullopt },
    AddressCase { "ws://:8080/", std::nullopt },
    AddressCase { "ws:///path", std::nullopt },
    AddressCase { "ws://host:0", std::nullopt },
    AddressCase { "ws://host:65536", std::nullopt },
    AddressCase { "ws://host:", std::nullopt },
    AddressCase { "ws://host:80x", std::nullopt },
    AddressCase { "", std::nullopt }));

//==============================================================================
// Keeps every callback of one web socket, with whether it came on the message thread.
struct Recorder
{
    // The callbacks hold a pointer to this object, so it must stay where it was built for as long
    // as the socket may call them.
    explicit Recorder (WebSocket& socket)
    {
        socket.onText = [this] (const juce::String& text) { note(); texts.add (text); };
        socket.onBinary = [this] (const juce::MemoryBlock& block) { note(); binaries.push_back (block); };
        socket.onLost = [this] (const juce::String& reason) { note(); losses.add (reason); };
    }

    // Once false, the flag stays false, so one check at the end of a test covers each callback
    // before it.
    void note() { allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread(); }
    bool anything() const { return ! texts.isEmpty() || ! binaries.empty() || ! losses.isEmpty(); }

    juce::StringArray texts;
    std::vector<juce::MemoryBlock> binaries;
    juce::StringArray losses;
    bool allOnMessageThread = true;
};

class WebSocketTest : public testing::Test
{
protected:
    WebSocket socket;
    // Declared after the socket because its constructor sets the callbacks on it.
    Recorder recorder { socket };

    // Returns the first loss without removing it, so a test that waits for another must clear the
    // list first. The placeholder turns a timeout into a readable mismatch.
    juce::String waitForLoss()
    {
        runUntil ([this] { return ! recorder.losses.isEmpty(); });
        return recorder.losses.isEmpty() ? juce::String ("(no loss reported)") : recorder.losses[0];
    }
};

TEST_F (WebSocketTest, aBadSchemeIsReportedWithTheWholeAddress)
{
    socket.open ("http://relay.example/room?code=ABCD2345");
    // A refused address leaves the socket closed as soon as open returns; the reason is then
    // awaited through onLost.
    EXPECT_FALSE (socket.isOpen());
    EXPECT_FALSE (socket.sendText ("hello"));

    EXPECT_EQ (waitForLoss(), "bad address: http://relay.example/room?code=ABCD2345");
    EXPECT_TRUE (recorder.allOnMessageThread);
}

TEST_F (WebSocketTest, messagesArriveInOrderAndTextIsDecodedFromUtf8)
{
    // The length is given because the first byte is zero and would otherwise end the string. The
    // second byte, 0xff, never occurs in UTF-8, so these bytes could not pass through a text
    // conversion unchanged.
    const std::string bytes ("\x00\xff\x52\x53", 4);
    // The literal is split before "e" because a hex escape takes in as many hex digits as follow
    // it, and "e" is one.
    TestServer server (Behaviour::greetingWith ({ Frame::text ("Gr\xc3\xbc\xc3\x9f" "e"), Frame::data (bytes), Frame::text ("last") }));

    socket.open (server.url());
    // The binary message was sent between the two texts, so with the order kept it has arrived by
    // the time the second text has.
    ASSERT_TRUE (runUntil ([&] { return recorder.texts.size() == 2; }));

    EXPECT_EQ (recorder.texts, juce::StringArray (juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e")), "last"));
    ASSERT_EQ (recorder.binaries.size(), 1u);
    EXPECT_EQ (recorder.binaries[0], juce::MemoryBlock (bytes.data(), bytes.size()));
    EXPECT_TRUE (recorder.allOnMessageThread);
    EXPECT_TRUE (socket.isOpen());
}

TEST_F (WebSocketTest, aMessageQueuedBeforeTheUpgradeGoesOutAfterIt)
{
    TestServer server (Behaviour::holdingTheUpgrade());

    socket.open (server.url ("127.0.0.1", "/room?code=ABCD2345"));
    EXPECT_TRUE (socket.isOpen());
    EXPECT_TRUE (socket.sendText ("early"));
    EXPECT_TRUE (socket.sendBinary (juce::MemoryBlock ("\x01\x02", 2)));

    // Waiting without the message loop also shows that connecting and sending do not depend on it.
    ASSERT_TRUE (waitWithoutMessages ([&] { return server.upgradeRequests() == 1; }));
    EXPECT_EQ (socket.queuedCount(), 2);
    EXPECT_TRUE (server.received().empty());
    EXPECT_EQ (server.lastTarget(), "/room?code=ABCD2345");
    // The port belongs in the Host header because it is not the default for ws.
    EXPECT_EQ (server.lastHostHeader(), "127.0.0.1:" + std::to_string (server.port()));

    server.releaseUpgrade();
    ASSERT_TRUE (waitWithoutMessages ([&] { return server.received().size() == 2; }));
    EXPECT_EQ (server.received(), (std::vector<Frame> { Frame::text ("early"), Frame::data ("\x01\x02") }));
    // The server may see a frame before the socket has lowered its count, so the count is waited
    // for, not checked at once.
    EXPECT_TRUE (waitWithoutMessages ([&] { return socket.queuedCount() == 0; }));
}

TEST_F (WebSocketTest, closeEndsTheConnectionWithoutAReport)
{
    TestServer server;
    socket.open (server.url());
    socket.sendText ("hello");
    // Makes sure the connection is up and in use before it is closed; otherwise close might merely
    // cancel an attempt.
    ASSERT_TRUE (waitWithoutMessages ([&] { return server.received().size() == 1; }));

    socket.close();
    EXPECT_FALSE (socket.isOpen());
    EXPECT_FALSE (socket.sendText ("too late"));
    EXPECT_EQ (socket.queuedCount(), 0);

    // Once the server has seen the end, runPosted delivers whatever the socket posted on the way,
    // so an unwanted loss report would be in the recorder.
    ASSERT_TRUE (waitWithoutMessages ([&] { return server.endedConnections() == 1; }));
    runPosted();
    EXPECT_FALSE (recorder.anything());
}

TEST_F (WebSocketTest, aSecondOpenDropsWhatTheFirstConnectionPosted)
{
    TestServer first (Behaviour::greetingWith ({ Frame::text ("from the first") }, TestServer::AfterGreeting::drop));
    TestServer second (Behaviour::greetingWith ({ Frame::text ("from the second") }));

    socket.open (first.url());
    // The loss is posted after the greeting; neither is delivered while the loop stands still.
    ASSERT_TRUE (waitWithoutMessages ([&] { return ! socket.isOpen(); }));

    // At this point the first connection's text and loss are still waiting in the message queue.
    // They were posted earlier than anything from the second, so if they were not dropped they
    // would reach the recorder first.
    socket.open (second.url());
    ASSERT_TRUE (runUntil ([&] { return ! recorder.texts.isEmpty(); }));
    runPosted();

    EXPECT_EQ (recorder.texts, juce::StringArray ({ "from the second" }));
    EXPECT_TRUE (recorder.losses.isEmpty());
    EXPECT_TRUE (socket.isOpen());
}

TEST_F (WebSocketTest, aSocketIsUsableAgainAfterALoss)
{
    TestServer server (Behaviour::greetingWith ({ Frame::text ("hi") }, TestServer::AfterGreeting::closeFrame));

    for (int round = 1; round <= 2; ++round)
    {
        socket.open (server.url());
        EXPECT_EQ (waitForLoss(), "the connection was closed");
        // Texts add up over the rounds, one greeting each, while losses are cleared below so that
        // the next waitForLoss waits for a new report.
        EXPECT_EQ (recorder.texts.size(), round);
        EXPECT_FALSE (socket.isOpen());
        recorder.losses.clear();
    }
}

//==============================================================================
struct LossCase
{
    const char* name;
    // A function rather than a ready Behaviour, so a greeting of over 8 MiB is built when its test
    // runs and is not kept in the parameter list.
    std::function<TestServer::Behaviour()> server;
    juce::String reason;
};

void PrintTo (const LossCase& c, std::ostream* os) { *os << c.name; }

// WebSocketTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class Losses : public WebSocketTest, public testing::WithParamInterface<LossCase> {};

TEST_P (Losses, areReportedOnceWithTheirReason)
{
    TestServer server (GetParam().server());
    socket.open (server.url());

    EXPECT_EQ (waitForLoss(), GetParam().reason);
    EXPECT_FALSE (socket.isOpen());
    // Gives a second report the chance to arrive before the losses are counted.
    runPosted();
    EXPECT_EQ (recorder.losses.size(), 1);
}

// 8 x 1024 x 1024 bytes, the largest message the socket accepts. The cases below add one byte to
// go over it, and a later test sends exactly this many.
const std::string largestMessage (8388608, 'x');

INSTANTIATE_TEST_SUITE_P (WebSocket, Losses, testing::Values (
    LossCase { "refusal", [] { return Behaviour::refusing (403); },
               "the server refused the connection (HTTP 403)" },
    LossCase { "closeFrame", [] { return Behaviour::greetingWith ({}, TestServer::AfterGreeting::closeFrame); },
               "the connection was closed" },
    LossCase { "tooBig", [] { return Behaviour::greetingWith ({ Frame::data (largestMessage + "x") }); },
               "a message was too big" },
    LossCase { "textTooBig", [] { return Behaviour::greetingWith ({ Frame::text (largestMessage + "y") }); },
               "a message was too big" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (WebSocketTest, aMessageOfExactlyTheLimitIsDelivered)
{
    TestServer server (Behaviour::greetingWith ({ Frame::data (largestMessage), Frame::text ("after") }));
    socket.open (server.url());

    // Stopping on a loss as well makes a refused message fail at once rather than after the time
    // limit. The text is sent last, so its arrival means the large message has been dealt with.
    ASSERT_TRUE (runUntil ([&] { return ! recorder.texts.isEmpty() || ! recorder.losses.isEmpty(); }));
    ASSERT_EQ (recorder.binaries.size(), 1u);
    EXPECT_EQ (recorder.binaries[0].getSize(), largestMessage.size());
    EXPECT_TRUE (recorder.losses.isEmpty());
}

TEST_F (WebSocketTest, aClosedPortGivesTheLibrarysReason)
{
    // The server is destroyed when the lambda returns, which leaves the address of a port that has
    // just stopped listening.
    const auto url = [] { TestServer gone; return gone.url(); }();
    socket.open (url);
    EXPECT_EQ (waitForLoss(), "Connection refused");
}

//==============================================================================
const juce::File certificates = juce::File (LUMENOOK_TEST_CERTIFICATES);

// The name picks a certificate and its key: "localhost" gives localhost.pem and localhost-key.pem.
Behaviour tlsServer (const char* name)
{
    return Behaviour::secure ({ certificates.getChildFile (juce::String (name) + ".pem"),
                                certificates.getChildFile (juce::String (name) + "-key.pem") });
}

struct TlsCase
{
    const char* name;
    const char* serverCertificate;
    // When false, the socket keeps its default authorities.
    bool trustTestAuthority;
    // The host in the address, which the certificate must match; it is chosen apart from the
    // certificate the server shows.
    const char* host;
    juce::String refusal;   // empty: the connection must come up
};

void PrintTo (const TlsCase& c, std::ostream* os) { *os << c.name; }

class Tls : public WebSocketTest, public testing::WithParamInterface<TlsCase> {};

TEST_P (Tls, verifiesTheChainAndTheHostName)
{
    const auto& param = GetParam();
    TestServer server (tlsServer (param.serverCertificate));
    // Must come before open, since the certificate is checked while connecting.
    if (param.trustTestAuthority)
        socket.trustOnlyAuthoritiesIn (certificates.getChildFile ("test-ca.pem"));

    socket.open ("WSS://" + juce::String (param.host) + ":" + juce::String (server.port()) + "/room?code=ABCD2345");
    socket.sendText ("over tls");

    if (param.refusal.isEmpty())
    {
        // The streamed part runs just when the assertion fails, so waitForLoss costs nothing on
        // success and gives the socket's reason on failure.
        ASSERT_TRUE (waitWithoutMessages ([&] { return server.received().size() == 1; })) << waitForLoss();
        EXPECT_EQ (server.received()[0], Frame::text ("over tls"));
        EXPECT_EQ (server.lastTarget(), "/room?code=ABCD2345");
        server.send (Frame::text ("back"));
        EXPECT_TRUE (runUntil ([&] { return recorder.texts.contains ("back"); }));
    }
    else
    {
        EXPECT_EQ (waitForLoss(), param.refusal);
        // The text was handed over before the handshake, so this shows that it was not sent to a
        // server that failed the check.
        EXPECT_TRUE (server.received().empty());
    }
}

const juce::String unknownAuthority = "certificate verify failed: unable to get local issuer certificate";

// The "localhost" certificate has to serve both the name and 127.0.0.1. "other-host" is expected
// to fail on the name or the IP address, not on its authority, so it must be signed by the test
// authority; "stranger-localhost" must not be.
INSTANTIATE_TEST_SUITE_P (WebSocket, Tls, testing::Values (
    TlsCase { "trustedAuthority", "localhost", true, "localhost", {} },
    TlsCase { "trustedAuthorityByIp", "localhost", true, "127.0.0.1", {} },
    TlsCase { "systemStoreKnowsNoTestAuthority", "localhost", false, "localhost", unknownAuthority },
    TlsCase { "untrustedAuthority", "stranger-localhost", true, "localhost", unknownAuthority },
    TlsCase { "certificateForAnotherHost", "other-host", true, "localhost",
              "certificate verify failed: hostname mismatch" },
    TlsCase { "certificateWithoutThisIp", "other-host", true, "127.0.0.1",
              "certificate verify failed: IP address mismatch" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Linux lists each thread of the process as a directory here.
int threadsOfThisProcess()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

// At most as many threads as before, once the kernel has caught up: a joined thread has ended its
// work, but /proc may list it for a moment longer while the kernel finishes its exit.
bool threadsFallTo (int count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);
    while (threadsOfThisProcess() > count)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// A thread that outlived its socket was still freeing its TLS state when the process ended.
// At most as many threads as before: one of the runtime's own may end meanwhile.
TEST (WebSocketThreads, endWithTheSocket)
{
    TestServer server (tlsServer ("localhost"));
    // Counted after the server has started, so that its threads are part of the base.
    const auto before = threadsOfThisProcess();

    for (int round = 1; round <= 10; ++round)
    {
        {
            // The inner block destroys the socket without a call to close, so the destructor has
            // to end its thread.
            WebSocket socket;
            socket.trustOnlyAuthoritiesIn (certificates.getChildFile ("test-ca.pem"));
            socket.open ("wss://localhost:" + juce::String (server.port()) + "/");
            socket.sendText ("round " + juce::String (round));
            // One server serves all ten rounds and its list keeps growing, so round 3 waits for
            // three messages. Waiting also makes sure that TLS was in use before the socket goes.
            ASSERT_TRUE (waitWithoutMessages ([&] { return (int) server.received().size() == round; }));
        }
        EXPECT_TRUE (threadsFallTo (before)) << threadsOfThisProcess() << " threads, " << before
                                             << " before, after round " << round;
    }
}

//==============================================================================
TEST (WebSocketFrames, aTakePieceLeavesAsOneMaskedFrame)
{
    // 98304 bytes, more than a 16-bit length can give, so the frame needs the 8-byte length field.
    std::string piece (96 * 1024, '\0');
    // i * 7 alone would repeat every 256 bytes; i / 251 breaks that up, so a shifted or repeated
    // block shows. Byte 0 is 0, for instance, while byte 256 is 1793 mod 256 = 1.
    for (std::size_t i = 0; i < piece.size(); ++i)
        piece[i] = (char) (i * 7 + i / 251);

    RawWebSocketServer server;
    WebSocket socket;
    socket.open (server.url());
    // Both messages are queued before the server accepts, since this server acts on the test's own
    // thread when it is called.
    ASSERT_TRUE (socket.sendBinary (juce::MemoryBlock (piece.data(), piece.size())));
    ASSERT_TRUE (socket.sendText ("next"));
    ASSERT_TRUE (server.acceptAndUpgrade());

    const auto first = server.readFrame();
    ASSERT_TRUE (first.has_value());
    EXPECT_TRUE (first->fin);
    EXPECT_EQ (first->opcode, 2);   // binary, not a continuation
    EXPECT_TRUE (first->masked);
    EXPECT_EQ (first->length, piece.size());
    // Compared inside EXPECT_TRUE so that a failure does not print 96 KiB.
    EXPECT_TRUE (first->payload == piece);

    const auto second = server.readFrame();
    ASSERT_TRUE (second.has_value());
    EXPECT_TRUE (second->fin);
    EXPECT_EQ (second->opcode, 1);
    EXPECT_TRUE (second->payload == "next") << "a frame of " << second->length << " bytes";
}

//==============================================================================
// A server that goes silent with its connection open, as after sleep or a network change.
using Clock = std::chrono::steady_clock;
constexpr auto silenceLimit = std::chrono::milliseconds (1000);

TEST_F (WebSocketTest, aSilentServerIsPingedOnceAndThenLost)
{
    RawWebSocketServer server;
    socket.setSilenceLimit (silenceLimit);
    socket.open (server.url());
    ASSERT_TRUE (server.acceptAndUpgrade());
    const auto upgraded = Clock::now();

    // The raw server reads the ping but sends no pong, so from the client's side the silence goes
    // on.
    const auto ping = server.readFrame();
    ASSERT_TRUE (ping.has_value());
    EXPECT_EQ (ping->opcode, 9);
    EXPECT_TRUE (ping->masked);
    EXPECT_GE (Clock::now() - upgraded, silenceLimit);
    EXPECT_TRUE (socket.isOpen()) << "lost without waiting for an answer to the ping";

    EXPECT_EQ (waitForLoss(), "the server stopped answering");
    EXPECT_FALSE (socket.isOpen());
    // readFrame returns no value when the connection ends, but would return a second ping as a
    // frame.
    EXPECT_FALSE (server.readFrame().has_value()) << "a second ping, or the connection left open";
    runPosted();
    EXPECT_EQ (recorder.losses.size(), 1);
}

// Any frame from the server ends a silence: a pong to the client's ping, or a message.
struct QuietCase
{
    const char* name;
    // Without a value the server sends no messages of its own and merely answers pings.
    std::optional<std::chrono::milliseconds> messageEvery;
    bool pinged;
};

void PrintTo (const QuietCase& c, std::ostream* os) { *os << c.name; }

class QuietServers : public WebSocketTest, public testing::WithParamInterface<QuietCase> {};

TEST_P (QuietServers, areNotLost)
{
    TestServer server;
    socket.setSilenceLimit (silenceLimit);
    socket.open (server.url());
    ASSERT_TRUE (runUntil ([&] { return server.upgradeRequests() == 1; }));

    // Four limits, 4 seconds, leave room for at least two pings in the case that expects them.
    const auto end = Clock::now() + 4 * silenceLimit;
    auto nextMessage = Clock::now();
    // The condition doubles as the server's timer, as runUntil calls it again between short runs
    // of the message loop. The 30-second limit lies well beyond the end set above.
    runUntil ([&]
    {
        if (GetParam().messageEvery.has_value() && Clock::now() >= nextMessage)
        {
            server.send (Frame::text ("still here"));
            // Stepping from the planned time rather than from now keeps small delays from adding
            // up.
            nextMessage += *GetParam().messageEvery;
        }
        return Clock::now() >= end || ! recorder.losses.isEmpty();
    }, 30000);

    EXPECT_TRUE (recorder.losses.isEmpty()) << recorder.losses[0];
    EXPECT_TRUE (socket.isOpen());
    // Compares two truth values: a pinged case needs two pings or more, and the other case allows
    // one at most.
    EXPECT_EQ (server.pingsReceived() >= 2, GetParam().pinged) << server.pingsReceived() << " pings";
    // After the quiet spell the connection must still carry messages to the server.
    ASSERT_TRUE (socket.sendText ("and me"));
    EXPECT_TRUE (runUntil ([&] { return ! server.received().empty(); }));
}

INSTANTIATE_TEST_SUITE_P (WebSocket, QuietServers, testing::Values (
    QuietCase { "answeringPingsOnly", std::nullopt, true },
    QuietCase { "talkingMoreOftenThanTheLimit", std::chrono::milliseconds (200), false }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace ln::test
