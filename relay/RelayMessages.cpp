#include "relay/RelayMessages.h"

#include <cmath>
#include <limits>

namespace ln::relay
{

namespace
{
// juce::JSON is lenient and trusting: it recurses once per nesting level, adds up a number's
// digits in an int64 and its exponent in an int without checks, takes any character after a
// minus sign as a digit, and turns each half of an escaped surrogate pair into a character of
// its own. So a text is handed to it only when it is strict JSON, shallow, and its numbers are
// small, as the relay's messages are, and with surrogate escapes already turned into the
// characters they stand for; anything else is not a relay message.
class StrictJson
{
public:
    // The text to give juce::JSON, or nothing.
    static std::optional<juce::String> prepare (const juce::String& text)
    {
        StrictJson check (text.getCharPointer());
        check.skipSpace();
        if (! check.value (0))
            return std::nullopt;
        check.skipSpace();
        if (! check.p.isEmpty())
            return std::nullopt;
        return check.replacedAny ? check.prepared + juce::String (check.copiedUpTo) : text;
    }

private:
    static constexpr int deepestNesting = 32;
    static constexpr int mostIntegerDigits = 18;
    static constexpr int mostExponentDigits = 9;

    explicit StrictJson (juce::String::CharPointerType start) : p (start), copiedUpTo (start) {}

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
        if (depth > deepestNesting)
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

        if (*p == '0')
            ++p;
        else if (! digits (mostIntegerDigits))
            return false;

        if (*p == '.' && ! (++p, digits (std::numeric_limits<int>::max())))
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;
            return digits (mostExponentDigits);
        }
        return true;
    }

    // At least one digit, and at most so many after any leading zeros.
    bool digits (int mostSignificant)
    {
        int count = 0, significant = 0;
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

juce::String readString (const juce::var& value)
{
    return value.isString() ? value.toString() : juce::String();
}

bool readBool (const juce::var& value)
{
    if (value.isBool() || value.isInt() || value.isInt64())
        return static_cast<bool> (value);
    return value.isDouble() && static_cast<double> (value) != 0.0;
}

int readInt (const juce::var& value)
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

UdpOffer readUdpOffer (const juce::var& udp)
{
    return { readHex (readString (udp["id"])), readString (udp["ip"]), readInt (udp["port"]) };
}

std::vector<UdpEndpoint> readCandidates (const juce::var& list)
{
    std::vector<UdpEndpoint> candidates;
    if (const auto* elements = list.getArray())
        for (const auto& element : *elements)
            if (const auto* pair = element.getArray(); pair != nullptr && pair->size() == 2)
                candidates.push_back ({ readString (pair->getReference (0)), readInt (pair->getReference (1)) });
    return candidates;
}

Message readObject (const juce::DynamicObject& object)
{
    const auto has = [&object] (const char* key) { return object.hasProperty (key); };
    const auto get = [&object] (const char* key) { return object.getProperty (key); };

    if (get ("move").isObject())
        return Move { readString (get ("move")["url"]), readString (get ("move")["ticket"]) };

    if (get ("error").isString())
        return Error { get ("error").toString() };

    if (readBool (get ("ok")))
        return Joined { readBool (get ("peer")),
                        get ("udp").isObject() ? std::optional<UdpOffer> (readUdpOffer (get ("udp"))) : std::nullopt };

    if (has ("voice") || has ("voice_error"))
    {
        const auto voice = get ("voice");
        return Voice { readString (voice["url"]), readString (voice["producer"]), readString (voice["artist"]) };
    }

    if (get ("hours").isObject())
        return Hours { readInt (get ("hours")["seconds_left"]), readBool (get ("hours")["counting"]) };

    if (get ("udp_direct").isObject())
        return UdpDirect { readHex (readString (get ("udp_direct")["key"])), readCandidates (get ("udp_direct")["to"]) };

    if (has ("udp_peer"))
        return UdpPeer { readBool (get ("udp_peer")) };

    if (has ("peer"))
        return Presence { readBool (get ("peer")) };

    return {};
}

// JUCE writes the bell character as "\a", which is not JSON: a relay would refuse the whole request.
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

juce::String oneLine (const juce::var& value)
{
    return withJsonBellEscape (juce::JSON::toString (value, true, 15));
}
} // namespace

juce::var readJson (const juce::String& text)
{
    const auto prepared = StrictJson::prepare (text);
    juce::var parsed;
    if (! prepared.has_value() || juce::JSON::parse (*prepared, parsed).failed())
        return {};
    return parsed;
}

Message readMessage (const juce::String& text)
{
    const auto parsed = readJson (text);
    const auto* object = parsed.getDynamicObject();
    return object != nullptr ? readObject (*object) : Message {};
}

juce::String joinRequestText (const JoinRequest& request)
{
    auto* object = new juce::DynamicObject();
    const juce::var message (object);

    object->setProperty ("role", request.role);
    object->setProperty ("room", request.room);
    object->setProperty ("moves", true);
    if (request.who.isNotEmpty())
        object->setProperty ("who", request.who);
    if (request.name.isNotEmpty())
        object->setProperty ("name", request.name);
    if (request.ticket.isNotEmpty())
        object->setProperty ("ticket", request.ticket);
    else if (request.token.isNotEmpty())
        object->setProperty ("token", request.token);

    return oneLine (message);
}

juce::String udpLocalText (const juce::String& address, int port)
{
    auto* object = new juce::DynamicObject();
    const juce::var message (object);
    object->setProperty ("udp_local", juce::Array<juce::var> { address, port });
    return oneLine (message);
}

juce::MemoryBlock readHex (const juce::String& text)
{
    juce::MemoryBlock bytes;
    int pending = -1;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
        if (digit < 0)
            continue;

        if (pending < 0)
        {
            pending = digit;
        }
        else
        {
            const auto byte = static_cast<char> ((pending << 4) | digit);
            bytes.append (&byte, 1);
            pending = -1;
        }
    }
    return bytes;
}

} // namespace ln::relay
