#include "common/StrictJson.h"

#include "common/Utf8Text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <limits>
#include <optional>

namespace ln
{

namespace
{
// juce::JSON is lenient and trusting: it recurses once per nesting level, adds up a number's digits
// in an int64 and its exponent in an int without checks, reads decimals to a nearby double rather
// than the nearest (so what it writes does not read back the same), takes any character after a
// minus sign as a digit, and turns each half of an escaped surrogate pair into a character of its
// own. So outside text is read here instead, into the same values juce::JSON would give.
class StrictReader
{
public:
    // The object or array the UTF-8 text holds, or void; the text is well-formed UTF-8 already.
    static juce::var read (const char* text, std::size_t size)
    {
        StrictReader reader (text, text + size);
        reader.skipSpace();
        if (reader.at == reader.end || (*reader.at != '{' && *reader.at != '['))
            return {};
        auto parsed = reader.value (0);
        reader.skipSpace();
        if (! parsed.has_value() || reader.at != reader.end)
            return {};
        return std::move (*parsed);
    }

private:
    using Parsed = std::optional<juce::var>;

    // 18 integer digits stay inside an int64; the exponent is kept small enough to stay finite.
    static constexpr int mostIntegerDigits = 18;
    static constexpr int mostExponentDigits = 3;
    static constexpr int largestDecimalExponent = 308;

    StrictReader (const char* start, const char* finish) : at (start), end (finish) {}

    char next() const { return at != end ? *at : '\0'; }
    bool take (char c) { return next() == c && (++at, true); }

    Parsed value (int depth)
    {
        switch (next())
        {
            case '{': return object (depth + 1);
            case '[': return array (depth + 1);
            case '"': return asValue (string());
            case 't': return literal ("true", true);
            case 'f': return literal ("false", false);
            case 'n': return literal ("null", {});
            default:  return number();
        }
    }

    static Parsed asValue (std::optional<juce::String> text)
    {
        return text.has_value() ? Parsed (juce::var (std::move (*text))) : std::nullopt;
    }

    // A repeated key keeps its place and takes the later value, as juce::JSON does.
    Parsed object (int depth)
    {
        if (depth > deepestJsonNesting)
            return {};
        ++at;
        auto* members = new juce::DynamicObject();
        juce::var result (members);
        skipSpace();
        if (take ('}'))
            return result;
        for (;;)
        {
            skipSpace();
            const auto key = next() == '"' ? string() : std::nullopt;
            if (! key.has_value() || key->isEmpty())
                return {};
            skipSpace();
            if (! take (':'))
                return {};
            skipSpace();
            auto member = value (depth);
            if (! member.has_value())
                return {};
            members->setProperty (*key, std::move (*member));
            skipSpace();
            if (take ('}'))
                return result;
            if (! take (','))
                return {};
        }
    }

    Parsed array (int depth)
    {
        if (depth > deepestJsonNesting)
            return {};
        ++at;
        juce::var result (juce::Array<juce::var>{});
        auto* items = result.getArray();
        skipSpace();
        if (take (']'))
            return result;
        for (;;)
        {
            skipSpace();
            auto item = value (depth);
            if (! item.has_value())
                return {};
            items->add (std::move (*item));
            skipSpace();
            if (take (']'))
                return result;
            if (! take (','))
                return {};
        }
    }

    std::optional<juce::String> string()
    {
        ++at;
        std::string text;
        for (;;)
        {
            const auto* run = at;
            while (at != end && *at != '"' && *at != '\\' && (unsigned char) *at >= 0x20)
                ++at;
            text.append (run, at);
            if (at == end || (unsigned char) *at < 0x20)
                return std::nullopt;   // the end of the text, or a control character
            if (*at++ == '"')
                return juce::String::fromUTF8 (text.data(), (int) text.size());
            if (! escape (text))
                return std::nullopt;
        }
    }

    bool escape (std::string& text)
    {
        if (at == end)
            return false;
        const auto c = *at++;
        if (c != 'u')
        {
            const char* const escaped = "\"\\/bfnrt";
            const char* const meant = "\"\\/\b\f\n\r\t";
            const auto* found = c != '\0' ? std::strchr (escaped, c) : nullptr;
            if (found == nullptr)
                return false;
            text += meant[found - escaped];
            return true;
        }

        auto unit = codeUnit();
        if (unit <= 0)
            return false;   // juce::String cannot hold U+0000
        if (unit >= 0xd800 && unit <= 0xdfff)
            unit = surrogates (unit);
        text += juce::String::charToString ((juce::juce_wchar) unit).toStdString();
        return true;
    }

    // After the first half's escape: the character a pair stands for; a lone half stands for U+FFFD.
    int surrogates (int high)
    {
        if (high < 0xdc00 && end - at >= 2 && at[0] == '\\' && at[1] == 'u')
        {
            const auto* afterHigh = at;
            at += 2;
            if (const auto low = codeUnit(); low >= 0xdc00 && low <= 0xdfff)
                return 0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00);
            at = afterHigh;
        }
        return 0xfffd;
    }

    // Four hexadecimal digits, or -1.
    int codeUnit()
    {
        int unit = 0;
        for (int i = 0; i < 4; ++i, ++at)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) next());
            if (digit < 0)
                return -1;
            unit = (unit << 4) | digit;
        }
        return unit;
    }

    Parsed literal (const char* word, juce::var meaning)
    {
        for (; *word != 0; ++word)
            if (! take (*word))
                return {};
        return meaning;
    }

    // Whole numbers as int or int64, as juce::JSON gives them; others as the nearest double.
    Parsed number()
    {
        const auto* start = at;
        take ('-');
        int integerDigits = 0, fractionDigits = 0;
        if (! take ('0') && ! digits (mostIntegerDigits, integerDigits))
            return {};
        const bool fraction = take ('.');
        if (fraction && ! digits (std::numeric_limits<int>::max(), fractionDigits))
            return {};
        const bool exponent = next() == 'e' || next() == 'E';
        if (exponent && ! exponentFits (integerDigits))
            return {};
        if (! fraction && ! exponent)
            return wholeNumber (start);

        double number = 0.0;
        const auto [stop, error] = std::from_chars (start, at, number);
        if (error == std::errc::result_out_of_range)
            return *start == '-' ? -0.0 : 0.0;   // below the smallest double; the digits rule out above
        return stop == at ? Parsed (number) : std::nullopt;
    }

    juce::var wholeNumber (const char* start) const
    {
        std::int64_t number = 0;
        std::from_chars (start, at, number);
        if (number > std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return (int) number;
        return (juce::int64) number;
    }

    // The exponent's digits, and the number below 10 to the power of its integer digits plus its
    // exponent: within a double's range up to 308.
    bool exponentFits (int integerDigits)
    {
        ++at;
        const auto negative = next() == '-';
        if (! take ('+'))
            take ('-');
        const auto* start = at;
        int exponentDigits = 0;
        if (! digits (mostExponentDigits, exponentDigits))
            return false;
        int exponent = 0;
        std::from_chars (start, at, exponent);
        return negative || integerDigits + exponent <= largestDecimalExponent;
    }

    // At least one digit, and at most so many after any leading zeros, which are counted.
    bool digits (int mostSignificant, int& significant)
    {
        int count = 0;
        for (; next() >= '0' && next() <= '9'; ++at, ++count)
            if ((significant > 0 || *at != '0') && ++significant > mostSignificant)
                return false;
        return count > 0;
    }

    void skipSpace()
    {
        while (next() == ' ' || next() == '\t' || next() == '\n' || next() == '\r')
            ++at;
    }

    const char* at;
    const char* const end;
};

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

} // namespace

juce::var readJson (const void* utf8, std::size_t size)
{
    if (size > mostJsonBytes || ! isWellFormedUtf8 (utf8, size))
        return {};
    return StrictReader::read (static_cast<const char*> (utf8), size);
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

double jsonDouble (const juce::var& value)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return 0.0;
    const auto number = static_cast<double> (value);
    return std::isfinite (number) ? number : 0.0;
}

int jsonInt (const juce::var& value)
{
    const auto number = jsonDouble (value);
    return static_cast<int> (juce::jlimit (static_cast<double> (std::numeric_limits<int>::min()),
                                           static_cast<double> (std::numeric_limits<int>::max()),
                                           number));
}

} // namespace ln
