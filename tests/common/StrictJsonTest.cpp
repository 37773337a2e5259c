#include "common/StrictJson.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace ln
{
namespace
{
std::string repeated (const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve (piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string nested (int levels, const std::string& inside = "0")
{
    return repeated ("[", (std::size_t) levels) + inside + repeated ("]", (std::size_t) levels);
}

juce::var read (const std::string& bytes) { return readJson (bytes.data(), bytes.size()); }

struct Document
{
    const char* what;
    std::string bytes;
};

// Each would crash, overflow or mislead a lenient reader, or is not JSON; all read as void.
TEST (StrictJson, HostileAndMalformedDocumentsReadAsVoid)
{
    const Document documents[] = {
        { "a million open brackets", repeated ("[", 1000000) },
        { "one level too deep", nested (deepestJsonNesting + 1) },
        { "objects one level too deep", repeated ("{\"a\":", deepestJsonNesting + 1) + "1" + repeated ("}", deepestJsonNesting + 1) },
        { "19-digit integer", "[1234567890123456789]" },
        { "below int64", "[-9223372036854775809]" },
        { "huge exponent", "[2e3077777777]" },
        { "exponent beyond an int", "[1e2147483648]" },
        { "three-digit exponent", "[1e400]" },
        { "tiny exponent", "[1e-999]" },
        { "truncated object", "{\"a\": [1, 2" },
        { "truncated string", "{\"a\": \"abc" },
        { "truncated escape", "[\"\\u12" },
        { "truncated literal", "tru" },
        { "lone minus", "-" },
        { "bare fraction point", "[1.]" },
        { "bare exponent", "[1e]" },
        { "empty", "" },
        { "lone continuation byte", "[\"\x80\"]" },
        { "invalid byte", "[\"\xff\"]" },
        { "overlong slash", "[\"\xc0\xaf\"]" },
        { "encoded surrogate", "[\"\xed\xa0\x80\"]" },
        { "above U+10FFFF", "[\"\xf4\x90\x80\x80\"]" },
        { "cut-off sequence", "[\"\xe2\x82\"]" },
        { "zero byte", std::string ("[1,\0 2]", 7) },
        { "byte-order mark", "\xef\xbb\xbf{}" },
        { "over-size", "\"" + std::string (mostJsonBytes, 'a') + "\"" },
        { "single quotes", "{'a': 1}" },
        { "trailing comma", "[1,]" },
        { "leading zero", "[01]" },
        { "space after minus", "[- 1]" },
        { "NaN", "[NaN]" },
        { "control character in a string", "[\"a\tb\"]" },
        { "text after the value", "{} x" },
    };
    for (const auto& d : documents)
        EXPECT_TRUE (read (d.bytes).isVoid()) << d.what;
}

TEST (StrictJson, DocumentsAtTheBoundsAreRead)
{
    EXPECT_EQ ((int) read (nested (deepestJsonNesting, "7"))[0][0][0][0], 7);
    EXPECT_EQ ((juce::int64) read ("[-999999999999999999]")[0], -999999999999999999LL);
    EXPECT_EQ ((double) read ("[1e99]")[0], 1e99);
    EXPECT_EQ ((double) read ("[12e-0000000000099]")[0], 12e-99);
    EXPECT_EQ ((double) read ("[0." + std::string (100000, '0') + "1]")[0], 0.0);
    EXPECT_EQ (read ("\"" + std::string (mostJsonBytes - 2, 'a') + "\"").toString().length(), (int) mostJsonBytes - 2);
    EXPECT_EQ (read (" {\"s\": \"\\ud83c\\udfa4 \xc3\xa9\"}\r\n")["s"].toString(),
               juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xa4 \xc3\xa9")));
    EXPECT_EQ ((int) readJson (juce::String ("{\"n\": 3}"))["n"], 3);
}

// Numbers read as ints at the sites never reach an undefined cast.
TEST (StrictJson, IntsAreClampedAndOtherTypesReadAsZero)
{
    const std::pair<const char*, int> cases[] = {
        { "[1e99]", std::numeric_limits<int>::max() },
        { "[-1e99]", std::numeric_limits<int>::min() },
        { "[3000000000]", std::numeric_limits<int>::max() },
        { "[2.9]", 2 },
        { "[-7]", -7 },
        { "[\"4\"]", 0 },
        { "[true]", 0 },
        { "[null]", 0 },
        { "[[]]", 0 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (jsonInt (read (text)[0]), expected) << text;
}
} // namespace
} // namespace ln
