#pragma once

// The relay's JSON control messages, read and written without any connection: pure functions,
// so that they can be tested and fuzzed on their own (they need nothing beyond juce_core).

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>
#include <vector>

namespace ln
{

struct UdpEndpoint
{
    juce::String host;
    int port = 0;
};

namespace relay
{

struct Move       { juce::String url, ticket; };
struct Error      { juce::String text; };
struct UdpOffer   { juce::MemoryBlock id; juce::String ip; int port = 0; };
struct Joined     { bool peer = false; std::optional<UdpOffer> udp; };
struct Voice      { juce::String url, producer, artist; };
struct Hours      { int secondsLeft = 0; bool counting = false; };
struct UdpDirect  { juce::MemoryBlock key; std::vector<UdpEndpoint> candidates; };
struct UdpPeer    { bool up = false; };
struct Presence   { bool present = false; };

// std::monostate: not a message the artist acts on.
using Message = std::variant<std::monostate, Move, Error, Joined, Voice, Hours, UdpDirect, UdpPeer, Presence>;

// Text that is not strict JSON reads as no message (see common/StrictJson.h).
// When several keys are present, the first in the order of the alternatives above wins.
Message readMessage (const juce::String& text);

struct JoinRequest
{
    juce::String role, room, who, name, ticket, token;
};

// One line of JSON; a ticket from a redirection takes the place of the token.
juce::String joinRequestText (const JoinRequest&);

juce::String udpLocalText (const juce::String& address, int port);

// Hexadecimal text to bytes; other characters are skipped and a lone last digit is dropped.
juce::MemoryBlock readHex (const juce::String& text);

} // namespace relay
} // namespace ln
