/*
 * Turns the relay's JSON text into one typed Message and builds the JSON lines that go the other
 * way. readMessage parses the text and hands an object to readObject, which tests the keys in a
 * fixed order and fills the matching alternative. The writers fill a DynamicObject and print it
 * through oneLine. No state is kept between calls.
 */
#include "relay/RelayMessages.h"

#include "common/StrictJson.h"

namespace ln::relay
{

namespace
{
UdpOffer readUdpOffer (const juce::var& udp)
{
    return { readHex (jsonString (udp["id"])), jsonString (udp["ip"]), jsonInt (udp["port"]) };
}

std::vector<UdpEndpoint> readCandidates (const juce::var& list)
{
    // A list that is not an array gives no candidates, and an element that is not a pair is
    // skipped without spoiling the others.
    std::vector<UdpEndpoint> candidates;
    if (const auto* elements = list.getArray())
        for (const auto& element : *elements)
            if (const auto* pair = element.getArray(); pair != nullptr && pair->size() == 2)
                candidates.push_back ({ jsonString (pair->getReference (0)), jsonInt (pair->getReference (1)) });
    return candidates;
}

Message readObject (const juce::DynamicObject& object)
{
    const auto has = [&object] (const char* key) { return object.hasProperty (key); };
    const auto get = [&object] (const char* key) { return object.getProperty (key); };

    if (get ("move").isObject())
        return Move { jsonString (get ("move")["url"]), jsonString (get ("move")["ticket"]) };

    if (get ("error").isString())
        return Error { get ("error").toString() };

    // An "ok" that reads as false falls through, so a "peer" beside it can still be read below as
    // a Presence.
    if (jsonBool (get ("ok")))
        return Joined { jsonBool (get ("peer")),
                        get ("udp").isObject() ? std::optional<UdpOffer> (readUdpOffer (get ("udp"))) : std::nullopt };

    if (has ("voice") || has ("voice_error"))
    {
        // With only "voice_error" present, voice is void and so are its subscripts; the error's
        // own text is not carried on.
        const auto voice = get ("voice");
        return Voice { jsonString (voice["url"]), jsonString (voice["producer"]), jsonString (voice["artist"]) };
    }

    if (get ("hours").isObject())
        return Hours { jsonInt (get ("hours")["seconds_left"]), jsonBool (get ("hours")["counting"]) };

    if (get ("udp_direct").isObject())
        return UdpDirect { readHex (jsonString (get ("udp_direct")["key"])), readCandidates (get ("udp_direct")["to"]) };

    // The key's presence decides, not its value: a false must still arrive as a message.
    if (has ("udp_peer"))
        return UdpPeer { jsonBool (get ("udp_peer")) };

    if (has ("peer"))
        return Presence { jsonBool (get ("peer")) };

    return {};
}

juce::String oneLine (const juce::var& value)
{
    return jsonText (value, true);
}
} // namespace

Message readMessage (const juce::String& text)
{
    const auto parsed = readJson (text);
    const auto* object = parsed.getDynamicObject();
    return object != nullptr ? readObject (*object) : Message {};
}

juce::String joinRequestText (const JoinRequest& request)
{
    auto* object = new juce::DynamicObject();
    // The var holds the reference that keeps the object alive, so the raw pointer is good only as
    // long as message.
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
    // The high half of a byte waits here, -1 when there is none. For "4a7", 4 waits, a completes
    // 0x4a, and 7 is still waiting at the end.
    int pending = -1;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
        // A skipped character leaves pending alone, so "4-a" also gives 0x4a.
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
