/*
 * Checks how a join request is written as JSON and how incoming texts are read, without a
 * connection. Written text must match exactly, and a text that is to be ignored must come back as
 * std::monostate.
 */
#include "relay/RelayMessages.h"

#include <gtest/gtest.h>

namespace ln::relay
{
namespace
{
struct JoinCase
{
    const char* name;
    // Given by position as role, room, who, name, ticket, token; an empty string leaves its key
    // out of the text.
    JoinRequest request;
    const char* text;
};

void PrintTo (const JoinCase& c, std::ostream* os) { *os << c.name; }

class JoinRequestText : public testing::TestWithParam<JoinCase> {};

TEST_P (JoinRequestText, keepsItsKeysInOrder)
{
    EXPECT_EQ (joinRequestText (GetParam().request), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (RelayMessages, JoinRequestText, testing::Values (
    JoinCase { "bare", { "artist", "ABCD2345", "", "", "", "" },
               R"({"role": "artist", "room": "ABCD2345", "moves": true})" },
    JoinCase { "everything", { "artist", "ABCD2345", "ffee", "Mia \"M\" Lopez", "", "tok" },
               R"({"role": "artist", "room": "ABCD2345", "moves": true, "who": "ffee", "name": "Mia \"M\" Lopez", "token": "tok"})" },
    JoinCase { "ticketReplacesToken", { "artist", "ABCD2345", "", "Mia", "T-1", "tok" },
               R"({"role": "artist", "room": "ABCD2345", "moves": true, "name": "Mia", "ticket": "T-1"})" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Texts the JSON reader would overflow on or recurse too deep into are not relay messages.
TEST (RelayMessages, textsBeyondTheParsersLimitsAreIgnored)
{
    const auto deep = juce::String::repeatedString ("[", 1000) + juce::String::repeatedString ("]", 1000);
    // The 20-digit number is beyond a signed 64-bit integer, which ends at 9223372036854775807,
    // and the other text nests 1000 arrays. Both name a peer, yet neither may come out as a
    // Presence.
    for (const auto& text : juce::StringArray (R"({"peer": true, "n": 12345678901234567890})", R"({"a":)" + deep + R"(, "peer": true})"))
        EXPECT_TRUE (std::holds_alternative<std::monostate> (readMessage (text))) << text;
}

TEST (RelayMessages, longDigitRunsInsideStringsAndFractionsAreFine)
{
    // The digit limit must not count the id, which is a string of 32 hex digits or 16 bytes, nor
    // the long fraction of the port, which comes out as 1000.
    const auto message = readMessage (R"({"ok": true, "udp": {"id": "00112233445566778899aabbccddeeff", "port": 1.00000000000000000000001e3}})");
    const auto* joined = std::get_if<Joined> (&message);
    ASSERT_NE (joined, nullptr);
    ASSERT_TRUE (joined->udp.has_value());
    EXPECT_EQ (joined->udp->id.getSize(), 16u);
    EXPECT_EQ (joined->udp->port, 1000);
}

} // namespace
} // namespace ln::relay
