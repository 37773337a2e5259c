/*
 * Checks the relay's JSON messages without any connection: the join request as it is written, and
 * incoming texts as they are read. Writing is compared character by character. Reading yields a
 * variant, where std::monostate stands for a text that is ignored, so the tests ask which
 * alternative came out before they look at its fields.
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
    // Filled by position: role, room, who, name, ticket, token.
    JoinRequest request;
    const char* text;
};

void PrintTo (const JoinCase& c, std::ostream* os) { *os << c.name; }

class JoinRequestText : public testing::TestWithParam<JoinCase> {};

TEST_P (JoinRequestText, keepsItsKeysInOrder)
{
    // An exact comparison, so the order of the keys and the spaces count as well.
    EXPECT_EQ (joinRequestText (GetParam().request), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (RelayMessages, JoinRequestText, testing::Values (
    JoinCase { "bare", { "artist", "ABCD2345", "", "", "", "" },
               R"({"role": "artist", "room": "ABCD2345", "moves": true})" },
    JoinCase { "everything", { "artist", "ABCD2345", "ffee", "Mia \"M\" Lopez", "", "tok" },
               R"({"role": "artist", "room": "ABCD2345", "moves": true, "who": "ffee", "name": "Mia \"M\" Lopez", "token": "tok"})" },
    JoinCase { "ticketReplacesToken", { "artist", "ABCD2345", "", "Mia", "T-1", "tok" },
               R"({"role": "artist", "room": "ABCD2345", "moves": true, "name": "Mia", "ticket": "T-1"})" },
    JoinCase { "controlCharactersAreJsonEscapes", { "artist", "ABCD2345", "", "", "T\a\t-\\a", "" },
               R"({"role": "artist", "room": "ABCD2345", "moves": true, "ticket": "T\u0007\t-\\a"})" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Only strict, shallow JSON with small numbers reaches the lenient JSON reader.
TEST (RelayMessages, textsBeyondTheReadersLimitsAreIgnored)
{
    const auto deep = juce::String::repeatedString ("[", 1000) + juce::String::repeatedString ("]", 1000);
    // Every text names a peer, so each would be tempting to read as a Presence if its flaw were
    // overlooked. The first number has 19 digits, one more than the longest accepted below.
    const std::vector<juce::String> texts { R"({"peer": true, "n": 1234567890123456789})",
                                            R"({"peer": true, "n": 2e3077777777})",
                                            R"({"peer": true, "n": - -0000000000000000001})",
                                            R"({"peer": true, "n": 01})",
                                            R"({'peer': true})",
                                            R"({"peer": true,})",
                                            R"({"peer": true} x)",
                                            "{\"peer\": true, \"t\": \"a\tb\"}",
                                            R"({"a":)" + deep + R"(, "peer": true})" };
    for (const auto& text : texts)
        EXPECT_TRUE (std::holds_alternative<std::monostate> (readMessage (text))) << text;

    // The counterpart that must pass: outer spaces, a negative fraction with an exponent, 18
    // digits and escapes.
    EXPECT_TRUE (std::holds_alternative<Presence> (readMessage (R"( {"peer": true, "n": [-0.5e-3, 123456789012345678, "\u00e9\n"]} )")));
}

TEST (RelayMessages, longDigitRunsInsideStringsFractionsAndLeadingZerosOfExponentsAreFine)
{
    // The port is 1.00000000000000000000001 times ten to the third, which becomes 1000 as an int.
    // The 32 hex digits of the id make 16 bytes.
    const auto message = readMessage (R"({"ok": true, "udp": {"id": "00112233445566778899aabbccddeeff", "port": 1.00000000000000000000001e0000000000003}})");
    const auto* joined = std::get_if<Joined> (&message);
    ASSERT_NE (joined, nullptr);
    ASSERT_TRUE (joined->udp.has_value());
    EXPECT_EQ (joined->udp->id.getSize(), 16u);
    EXPECT_EQ (joined->udp->port, 1000);
}

// The reader would turn each half of an escaped pair into a character of its own.
TEST (RelayMessages, escapedSurrogatePairsBecomeTheirCharacter)
{
    // d83c and dfa4 together are U+1F3A4, in UTF-8 f0 9f 8e a4. A half on its own becomes the
    // replacement character ef bf bd. The doubled backslash is an escape of its own, so the
    // "ud83c" after it stays plain text.
    const auto message = readMessage (R"({"error": "Mic \ud83c\udfa4, \\ud83c, lone \ud83c and \udfa4 \u00e9"})");
    const auto* error = std::get_if<Error> (&message);
    ASSERT_NE (error, nullptr);
    EXPECT_EQ (error->text, juce::String (juce::CharPointer_UTF8 ("Mic \xf0\x9f\x8e\xa4, \\ud83c, lone \xef\xbf\xbd and \xef\xbf\xbd \xc3\xa9")));
}

} // namespace
} // namespace ln::relay
