#include "relay/RelayMessages.h"

#include <cmath>
#include <limits>

namespace ln::relay
{

namespace
{
// juce::JSON recurses per nesting level and adds up integer digits in an int64 without a
// check, so deep nesting would exhaust the stack and long integers overflow. Relay messages
// are shallow with small numbers: anything beyond these limits is not one of them.
constexpr int deepestNesting = 32;
constexpr int longestInteger = 18;

bool isWithinParserLimits (const juce::String& text)
{
    int depth = 0;
    int digitRun = 0;
    bool inString = false;
    bool escaped = false;
    bool inNumber = false;   // digits after '.', 'e' or 'E' go to the double reader, not the int64

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (inString)
        {
            if (escaped)           escaped = false;
            else if (c == '\\')    escaped = true;
            else if (c == '"')     inString = false;
            continue;
        }

        if (c >= '0' && c <= '9')
        {
            if (! inNumber && ++digitRun > longestInteger)
                return false;
            continue;
        }

        inNumber = digitRun > 0 && (c == '.' || c == 'e' || c == 'E');
        digitRun = 0;

        if (c == '"')
            inString = true;
        else if ((c == '{' || c == '[') && ++depth > deepestNesting)
            return false;
        else if (c == '}' || c == ']')
            --depth;
    }
    return true;
}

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

juce::String oneLine (const juce::var& value)
{
    return juce::JSON::toString (value, true, 15);
}
} // namespace

Message readMessage (const juce::String& text)
{
    if (! isWithinParserLimits (text))
        return {};

    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed())
        return {};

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
