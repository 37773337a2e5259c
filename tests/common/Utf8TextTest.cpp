/*
 * Checks the UTF-8 validator and the lenient converter against one table, so that both agree on
 * what is ill-formed. Each case runs as its own test: the bytes go through isWellFormedUtf8, then
 * through utf8Text, whose result must match the expected text and be well-formed itself.
 */
#include "common/Utf8Text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace ln
{
namespace
{
// U+FFFD in UTF-8. The table expects one for each offending byte, not one per sequence: the
// cut-off "\xe2\x82" gives two.
const std::string bad = "\xef\xbf\xbd";

struct Utf8Case
{
    const char* what;
    std::string bytes;
    // False for a zero byte too, although UTF-8 itself allows one; utf8Text replaces it like an
    // ill-formed byte.
    bool wellFormed;
    std::string text;   // what utf8Text gives, as UTF-8
};

class Utf8Text : public ::testing::TestWithParam<Utf8Case>
{
};

TEST_P (Utf8Text, IsCheckedAndReadAsRfc3629Says)
{
    const auto& c = GetParam();
    EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed);

    const auto text = utf8Text (c.bytes.data(), c.bytes.size());
    EXPECT_EQ (text.toStdString(), c.text);
    EXPECT_TRUE (isWellFormedUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    // Copies are where ill-formed text would overrun; a sanitizer build sees it here.
    EXPECT_EQ (text.substring (0, 1) + text.substring (1), text);
}

INSTANTIATE_TEST_SUITE_P (
    Bytes, Utf8Text,
    ::testing::Values (Utf8Case { "plain", "a plain name", true, "a plain name" },
                       Utf8Case { "two to four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4", true, "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4" },
                       Utf8Case { "highest", "a\xf4\x8f\xbf\xbf", true, "a\xf4\x8f\xbf\xbf" },
                       Utf8Case { "above U+10FFFF", "a\xf4\x90\x80\x80", false, "a" + bad + bad + bad + bad },
                       Utf8Case { "five bytes", "a\xf8\x88\x80\x80\x80", false, "a" + bad + bad + bad + bad + bad },
                       Utf8Case { "overlong", "a\xc0\xaf\xe0\x80\xaf", false, "a" + bad + bad + bad + bad + bad },
                       Utf8Case { "surrogate", "a\xed\xa0\x80", false, "a" + bad + bad + bad },
                       Utf8Case { "cut short", "a\xe2\x82", false, "a" + bad + bad },
                       Utf8Case { "stray continuation", "a\x80z", false, "a" + bad + "z" },
                       Utf8Case { "zero byte", std::string ("a\0z", 3), false, "a" + bad + "z" }),
    [] (const auto& info) {
        // GoogleTest takes only letters, digits and underscores here, so "above U+10FFFF" becomes
        // "above_U_10FFFF". Names must stay distinct after this replacement.
        auto name = std::string (info.param.what);
        for (auto& c : name)
            c = std::isalnum ((unsigned char) c) ? c : '_';
        return name;
    });

} // namespace
} // namespace ln
