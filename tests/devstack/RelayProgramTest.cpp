// The devstack relay's own rules, seen from raw web sockets.

#include "tests/support/MessageLoop.h"
#include "tests/relay/support/RelayProcess.h"

#include <gtest/gtest.h>

namespace ln::test
{
using lntest::runUntil;

namespace
{
const juce::String code = "WXYZ2345";
// The room is written out again inside the raw JSON, so it must be changed together with code
// above.
const juce::String artistJoin = R"({"role": "artist", "room": "WXYZ2345", "moves": true, "token": "secret"})";

// The answer to a join also carries "peer", as in {"ok": true, "peer": true}; excluding "ok" keeps
// it from passing as a presence notice.
bool isPresence (const juce::var& m, bool present) { return m.hasProperty ("peer") && ! m.hasProperty ("ok") && m["peer"] == juce::var (present); }

class RelayProgram : public testing::Test
{
protected:
    RelayProcess relay;
};

TEST_F (RelayProgram, theProducerSeesTheArtistComeAndGo)
{
    // The producer has to come first, because an artist asking for a room without one is refused.
    Producer producer (relay.url(), code);
    {
        // The inner scope closes the artist's socket at its end, which is what triggers the notice
        // of absence awaited below.
        RelayPeer artist (relay.url());
        const auto* welcome = artist.sendAndWait (artistJoin, [] (const juce::var& m) { return m.hasProperty ("ok"); });
        ASSERT_NE (welcome, nullptr);
        // Compared as whole text, so an added or reordered field also fails.
        EXPECT_EQ (juce::JSON::toString (*welcome, true), R"({"ok": true, "peer": true})");
        EXPECT_NE (producer.waitFor ([] (const juce::var& m) { return isPresence (m, true); }), nullptr);
    }
    EXPECT_NE (producer.waitFor ([] (const juce::var& m) { return isPresence (m, false); }), nullptr);
}

TEST_F (RelayProgram, aNewerArtistConnectionTakesTheSeat)
{
    Producer producer (relay.url(), code);
    RelayPeer first (relay.url());
    ASSERT_NE (first.sendAndWait (artistJoin, [] (const juce::var& m) { return m.hasProperty ("ok"); }), nullptr);
    RelayPeer second (relay.url());
    ASSERT_NE (second.sendAndWait (artistJoin, [] (const juce::var& m) { return m.hasProperty ("ok"); }), nullptr);

    // Waits until the older connection is gone, so the message below is sent with only the newer
    // one seated.
    EXPECT_TRUE (runUntil ([&] { return ! first.losses.isEmpty(); }));
    ASSERT_TRUE (producer.socket.sendBinary (juce::MemoryBlock ("RSWK", 4)));
    EXPECT_TRUE (runUntil ([&] { return ! second.binaries.empty(); }));
    // Checked last, once the message is known to have passed through the relay.
    EXPECT_TRUE (first.binaries.empty());
}

struct RefusalCase
{
    const char* name;
    // Sent as it stands, which lets a case leave out a field or add an unexpected one.
    juce::String join;
    juce::String error;
};

void PrintTo (const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public RelayProgram, public testing::WithParamInterface<RefusalCase> {};

TEST_P (Refusals, sayWhatToDoAndClose)
{
    // Keeps WXYZ2345 live, so the ticket case is refused for its ticket and not for a missing
    // room.
    Producer producer (relay.url(), code);
    RelayPeer artist (relay.url());
    const auto* answer = artist.sendAndWait (GetParam().join, [] (const juce::var& m) { return m.hasProperty ("error"); });
    ASSERT_NE (answer, nullptr);
    EXPECT_EQ ((*answer)["error"].toString(), GetParam().error);
    // The reason arrives before the connection closes, so a client can still show it.
    EXPECT_TRUE (runUntil ([&] { return ! artist.losses.isEmpty(); }));
}

// Error texts are compared exactly, including the hyphen the relay puts into the code: ZZZZ9999 is
// shown as ZZZZ-9999.
INSTANTIATE_TEST_SUITE_P (RelayProgram, Refusals, testing::Values (
    RefusalCase { "unknownRoom", R"({"role": "artist", "room": "ZZZZ9999", "moves": true})",
                  "No live session has the code ZZZZ-9999. Check the code with the producer, or ask them to start the session" },
    RefusalCase { "unexpectedTicket", R"({"role": "artist", "room": "WXYZ2345", "moves": true, "ticket": "forged"})",
                  "This relay was not expecting the move. Join the session again" },
    RefusalCase { "noRole", R"({"room": "WXYZ2345"})", "This relay expects a join request with a role and a session code" }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace ln::test
