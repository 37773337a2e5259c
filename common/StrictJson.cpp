#include "common/StrictJson.h"

#include <cmath>
#include <limits>
#include <optional>

namespace ln
{

namespace
{
// juce::JSON is lenient and trusting: it recurses once per nesting level, adds up a number's
// digits in an int64 and its exponent in an int without checks, takes any character after a
// minus sign as a digit, and turns each half of an escaped surrogate pair into a character of
// its own. So a text is handed to it only when it is strict JSON, shallow, and its numbers are
// small enough to stay finite, with surrogate escapes already turned into the characters they
// stand for.
class StrictText
{
public:
    // The text to give juce::JSON, or nothing.
    static std::optional<juce::String> prepare (const juce::String& text)
    {
        StrictText check (text.getCharPointer());
        check.skipSpace();
        if (! check.value (0))
            return std::nullopt;
        check.skipSpace();
        if (! check.p.isEmpty())
            return std::nullopt;
        return check.replacedAny ? check.prepared + juce::String (check.copiedUpTo) : text;
    }

private:
    // 18 integer digits stay inside an int64; the exponent is kept small enough to stay finite.
    static constexpr int mostIntegerDigits = 18;
    static constexpr int mostExponentDigits = 3;
    static constexpr int largestDecimalExponent = 308;

    explicit StrictText (juce::String::CharPointerType start) : p (start), copiedUpTo (start) {}

    bool value (int depth)
    {
        switch (*p)
        {
            case '{': return container (depth + 1, '}', true);
            case '[': return container (depth + 1, ']', false);
            case '"': return string();
            case 't': return literal ("true");
            case 'f': return literal ("false");
            case 'n': return literal ("null");
            default:  return number();
        }
    }

    bool container (int depth, juce::juce_wchar close, bool withKeys)
    {
        if (depth > deepestJsonNesting)
            return false;
        ++p;
        skipSpace();
        if (*p == close)
            return ++p, true;

        for (;;)
        {
            skipSpace();
            if (withKeys && ! (*p == '"' && string() && skipSpace() && p.getAndAdvance() == ':'))
                return false;
            skipSpace();
            if (! value (depth))
                return false;
            skipSpace();
            const auto c = p.getAndAdvance();
            if (c == close)
                return true;
            if (c != ',')
                return false;
        }
    }

    bool string()
    {
        ++p;
        for (;;)
        {
            const auto start = p;
            const auto c = p.getAndAdvance();
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;   // the end of the text, or a control character
            if (c == '\\' && ! escape (start))
                return false;
        }
    }

    bool escape (juce::String::CharPointerType start)
    {
        const auto c = p.getAndAdvance();
        if (c != 'u')
            return c != 0 && juce::String ("\"\\/bfnrt").containsChar (c);

        const auto unit = codeUnit();
        if (unit < 0)
            return false;
        if (unit >= 0xd800 && unit <= 0xdfff)
            replace (start, surrogates (unit));
        return true;
    }

    // After the first half's escape: the character a pair stands for; a lone half stands for U+FFFD.
    juce::juce_wchar surrogates (int high)
    {
        if (high < 0xdc00 && p[0] == '\\' && p[1] == 'u')
        {
            const auto afterHigh = p;
            p += 2;
            if (const auto low = codeUnit(); low >= 0xdc00 && low <= 0xdfff)
                return (juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00));
            p = afterHigh;
        }
        return 0xfffd;
    }

    // Four hexadecimal digits, or -1.
    int codeUnit()
    {
        int unit = 0;
        for (int i = 0; i < 4; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
            if (digit < 0)
                return -1;
            unit = (unit << 4) | digit;
        }
        return unit;
    }

    void replace (juce::String::CharPointerType start, juce::juce_wchar character)
    {
        prepared += juce::String (copiedUpTo, start) + juce::String::charToString (character);
        copiedUpTo = p;
        replacedAny = true;
    }

    bool literal (const char* word)
    {
        for (; *word != 0; ++word)
            if (p.getAndAdvance() != (juce::juce_wchar) *word)
                return false;
        return true;
    }

    bool number()
    {
        if (*p == '-')
            ++p;

        int integerDigits = 0, fractionDigits = 0;
        if (*p == '0')
            ++p;
        else if (! digits (mostIntegerDigits, integerDigits))
            return false;

        if (*p == '.' && ! (++p, digits (std::numeric_limits<int>::max(), fractionDigits)))
            return false;

        if (*p != 'e' && *p != 'E')
            return true;

        ++p;
        const auto negative = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        const auto start = p;
        int exponentDigits = 0;
        if (! digits (mostExponentDigits, exponentDigits))
            return false;
        // Below 10 to the power of integer digits plus exponent: within a double's range up to 308.
        const auto exponent = juce::String (start, p).getIntValue();
        return negative || integerDigits + exponent <= largestDecimalExponent;
    }

    // At least one digit, and at most so many after any leading zeros, which are counted.
    bool digits (int mostSignificant, int& significant)
    {
        int count = 0;
        for (; *p >= '0' && *p <= '9'; ++p, ++count)
            if ((significant > 0 || *p != '0') && ++significant > mostSignificant)
                return false;
        return count > 0;
    }

    bool skipSpace()
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        return true;
    }

    juce::String::CharPointerType p;
    juce::String::CharPointerType copiedUpTo;
    juce::String prepared;
    bool replacedAny = false;
};

// The length of the well-formed UTF-8 sequence at the start of the bytes (RFC 3629: shortest form,
// no surrogates, nothing above U+10FFFF), or 0. A zero byte counts as ill-formed: JSON has no place
// for it outside strings, where it would have to be escaped.
std::size_t sequenceLength (const juce::uint8* bytes, std::size_t available)
{
    const auto lead = bytes[0];
    if (lead >= 0x01 && lead <= 0x7f)
        return 1;

    std::size_t length = 0;
    juce::uint8 lowest = 0x80, highest = 0xbf;   // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)      length = 2;
    else if (lead == 0xe0)                 length = 3, lowest = 0xa0;
    else if (lead == 0xed)                 length = 3, highest = 0x9f;
    else if (lead >= 0xe1 && lead <= 0xef) length = 3;
    else if (lead == 0xf0)                 length = 4, lowest = 0x90;
    else if (lead == 0xf4)                 length = 4, highest = 0x8f;
    else if (lead >= 0xf1 && lead <= 0xf3) length = 4;
    else                                   return 0;

    if (available < length || bytes[1] < lowest || bytes[1] > highest)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;
    return length;
}

bool isWellFormedUtf8 (const juce::uint8* bytes, std::size_t size)
{
    for (std::size_t at = 0; at < size;)
    {
        const auto length = sequenceLength (bytes + at, size - at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// juce::JSON writes the bell character as "\a", which is not JSON: a reader would refuse the whole text.
juce::String withJsonBellEscape (const juce::String& written)
{
    juce::String out;
    out.preallocateBytes (written.getNumBytesAsUTF8() + 8);
    for (auto p = written.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p != '\\')
        {
            out << juce::String::charToString (*p);
            continue;
        }
        ++p;
        if (p.isEmpty())
            return out << "\\";
        if (*p == 'a')
            out << "\\u0007";
        else
            out << "\\" << juce::String::charToString (*p);
    }
    return out;
}

juce::var readPrepared (const juce::String& text)
{
    const auto prepared = StrictText::prepare (text);
    juce::var parsed;
    if (! prepared.has_value() || juce::JSON::parse (*prepared, parsed).failed())
        return {};
    return parsed;
}
} // namespace

juce::var readJson (const void* utf8, std::size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (utf8);
    if (size > mostJsonBytes || ! isWellFormedUtf8 (bytes, size))
        return {};
    return readPrepared (juce::String::fromUTF8 (static_cast<const char*> (utf8), (int) size));
}

juce::var readJson (const juce::MemoryBlock& utf8) { return readJson (utf8.getData(), utf8.getSize()); }

juce::var readJson (const juce::String& text)
{
    // A juce::String holds its text as UTF-8 already; reading its bytes checks the same bounds.
    return readJson (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String jsonText (const juce::var& value, bool oneLine)
{
    return withJsonBellEscape (juce::JSON::toString (value, oneLine, 15));
}

juce::String jsonString (const juce::var& value)
{
    return value.isString() ? value.toString() : juce::String();
}

bool jsonBool (const juce::var& value)
{
    if (value.isBool() || value.isInt() || value.isInt64())
        return static_cast<bool> (value);
    return value.isDouble() && static_cast<double> (value) != 0.0;
}

int jsonInt (const juce::var& value)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return 0;
    const auto number = static_cast<double> (value);
    if (! std::isfinite (number))
        return 0;
    return static_cast<int> (juce::jlimit (static_cast<double> (std::numeric_limits<int>::min()),
                                           static_cast<double> (std::numeric_limits<int>::max()),
                                           number));
}

} // namespace ln
