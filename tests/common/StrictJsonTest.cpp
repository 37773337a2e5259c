/*
 * Pins down which bytes readJson accepts, and how accepted values come out as numbers and text.
 * Documents are built as byte strings, passed to the reader with pointer and length, and judged by
 * the juce::var that comes back, where void means refused. Depth and size are tested from both
 * sides: the last accepted value in one test, the first refused one in another. The tests share no
 * state, so their order does not matter.
 */
#include "common/StrictJson.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace ln
{
namespace
{
// Zero times gives an empty string. Reserving first spares the million-bracket case its repeated
// reallocations.
std::string repeated (const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve (piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// nested (2, "7") gives "[[7]]". levels must not be negative, as the cast would turn it into an
// enormous count.
std::string nested (int levels, const std::string& inside = "0")
{
    return repeated ("[", (std::size_t) levels) + inside + repeated ("]", (std::size_t) levels);
}

// The length goes along, so a zero byte inside the text reaches the reader instead of ending it.
juce::var read (const std::string& bytes) { return readJson (bytes.data(), bytes.size()); }

// The first element of the document's array; void when there is none (var's [] does not check).
juce::var first (const std::string& bytes)
{
    // A refused document has no array either, so it also comes out void here.
    const auto json = read (bytes);
    const auto* array = json.getArray();
    return array != nullptr && ! array->isEmpty() ? array->getFirst() : juce::var();
}

struct Document
{
    const char* what;
    std::string bytes;
};

// Each would crash, overflow or mislead a lenient reader, or is not JSON; all read as void.
TEST (StrictJson, HostileAndMalformedDocumentsReadAsVoid)
{
    // The 19-digit integer would fit in an int64 and is refused all the same. The size case is
    // mostJsonBytes - 3 letters plus four bytes of brackets and quotes, which makes mostJsonBytes
    // + 1.
    const Document documents[] = {
        { "a million open brackets", repeated ("[", 1000000) },
        { "one level too deep", nested (deepestJsonNesting + 1) },
        { "objects one level too deep", repeated ("{\"a\":", deepestJsonNesting + 1) + "1" + repeated ("}", deepestJsonNesting + 1) },
        { "19-digit integer", "[1234567890123456789]" },
        { "below int64", "[-9223372036854775809]" },
        { "huge exponent", "[2e3077777777]" },
        { "exponent beyond an int", "[1e2147483648]" },
        { "beyond a double", "[1e309]" },
        { "beyond a double by its digits", "[123e307]" },
        { "four-digit exponent", "[1e-1000]" },
        { "truncated object", "{\"a\": [1, 2" },
        { "truncated string", "{\"a\": \"abc" },
        { "truncated escape", "[\"\\u12" },
        { "text ending in a backslash", "{\"p\\" },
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
        { "one byte over the size", "[\"" + std::string (mostJsonBytes - 3, 'a') + "\"]" },
        { "no object or array", "\"text\"" },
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
    auto deepest = read (nested (deepestJsonNesting, "7"));
    // Peels one array per round, so exactly deepestJsonNesting rounds reach the 7. The isArray
    // check stops the loop early if the document was refused, and the comparison below then fails.
    for (int level = 0; level < deepestJsonNesting && deepest.isArray(); ++level)
    {
        const auto inner = deepest.getArray()->getFirst();   // a copy: the element belongs to what it replaces
        deepest = inner;
    }
    EXPECT_EQ ((int) deepest, 7);
    // Eighteen digits are the longest integer shown to be read; nineteen are refused above.
    EXPECT_EQ ((juce::int64) first ("[-999999999999999999]"), -999999999999999999LL);
    EXPECT_EQ ((double) first ("[1e307]"), 1e307);
    EXPECT_EQ ((double) first ("[12e306]"), 12e306);
    // Leading zeros do not count towards the exponent's length: this one is -99, while the four
    // digits of 1e-1000 are refused.
    EXPECT_EQ ((double) first ("[12e-0000000000099]"), 12e-99);
    EXPECT_EQ ((double) first ("[1e-999]"), 0.0);
    EXPECT_EQ ((double) first ("[0." + std::string (100000, '0') + "1]"), 0.0);
    // The letters and the four bytes around them make exactly mostJsonBytes.
    EXPECT_EQ (first ("[\"" + std::string (mostJsonBytes - 4, 'a') + "\"]").toString().length(), (int) mostJsonBytes - 4);
    EXPECT_EQ (read (" {\"s\": \"\\ud83c\\udfa4 \xc3\xa9\"}\r\n")["s"].toString(),
               juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xa4 \xc3\xa9")));
    EXPECT_EQ ((int) readJson (juce::String ("{\"n\": 3}"))["n"], 3);
}

// Descriptions and request bodies are written and read back, over and over: a decimal reads as the
// nearest double, and what the program writes reads back to the same text.
TEST (StrictJson, DecimalsReadAsTheNearestDoubleAndWrittenTextReadsBackTheSame)
{
    const std::pair<const char*, double> cases[] = {
        { "[0.6e-3]", 0.6e-3 },
        { "[0.0009999991]", 0.0009999991 },
        { "[1.5e-3]", 1.5e-3 },
        { "[-123456.789012345]", -123456.789012345 },
        { "[2.2250738585072014e-308]", 2.2250738585072014e-308 },
        { "[4.9e-324]", 4.9e-324 },
    };
    for (const auto& [text, expected] : cases)
    {
        EXPECT_EQ ((double) first (text), expected) << text;
        const auto written = jsonText (first (text), true);
        // Wrapped in an array because a bare number is not accepted as a document.
        EXPECT_EQ (jsonText (readJson ("[" + written + "]").getArray()->getFirst(), true), written) << text;
    }
    EXPECT_TRUE (first ("[2147483647]").isInt());
    // The lowest int comes back as an int64 although it would fit, so isInt alone does not tell
    // whether a value is in int range.
    EXPECT_TRUE (first ("[-2147483648]").isInt64());
    EXPECT_TRUE (read ("{\"\": 1}").isVoid());
    EXPECT_TRUE (read ("[\"\\u0000\"]").isVoid());
    // With a repeated key the last value wins.
    EXPECT_EQ (read ("{\"a\": 1, \"b\": 2, \"a\": 3}")["a"], juce::var (3));
}

// Numbers read as ints at the sites never reach an undefined cast.
TEST (StrictJson, IntsAreClampedAndOtherTypesReadAsZero)
{
    // 3000000000 exceeds 2147483647 and is clamped to it, while 2.9 loses its fraction. Strings
    // and booleans give 0 where a plain var conversion would give 4 and 1.
    const std::pair<const char*, int> cases[] = {
        { "[1e300]", std::numeric_limits<int>::max() },
        { "[-1e300]", std::numeric_limits<int>::min() },
        { "[3000000000]", std::numeric_limits<int>::max() },
        { "[2.9]", 2 },
        { "[-7]", -7 },
        { "[\"4\"]", 0 },
        { "[true]", 0 },
        { "[null]", 0 },
        { "[[]]", 0 },
        { "[\"000E20000000000000000f&\"]", 0 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (jsonInt (first (text)), expected) << text;
    EXPECT_EQ (jsonDouble (first ("[\"000E20000000000000000f&\"]")), 0.0) << "JUCE would read the string's digits";
    EXPECT_EQ (jsonDouble (first ("[92.5]")), 92.5);
}
} // namespace
} // namespace ln
