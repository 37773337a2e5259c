#pragma once

// The packets of the UDP path, to and from the relay's UDP endpoint and on the direct path: a
// 13-byte header (the magic "LNU1", a type byte, an 8-byte identity or key), then little-endian
// fields. Pure functions of juce_core.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace ln::udp
{
enum PacketType : uint8_t
{
    hello = 1,
    helloReply = 2,
    beatData = 3,
    askAgain = 4,
    ping = 5,
    pong = 6
};

constexpr int headerBytes = 13;
constexpr int identityBytes = 8;
constexpr int identityOffset = 5;
constexpr int timedPacketBytes = 21;      // a hello reply at least, a ping and a pong exactly
constexpr int beatHeaderBytes = 29;
constexpr int mostPayloadBytes = 1200;
constexpr int mostPacketBytes = 1464;     // what one read takes
constexpr int mostAsksPerPacket = 50;

// At least a header, beginning with the magic.
bool hasHeader (const uint8_t* data, int length);
bool hasIdentity (const uint8_t* data, int length, const juce::MemoryBlock& identity);

juce::MemoryBlock helloPacket (const juce::MemoryBlock& id, double sentMs, bool flag);
juce::MemoryBlock pingPacket (const juce::MemoryBlock& key, double sentMs);
juce::MemoryBlock askAgainPacket (const juce::MemoryBlock& id, int32_t stream, const std::vector<uint32_t>& sequences);

// The send time a hello reply, ping or pong carries at offset 13; none when the packet is shorter.
std::optional<double> echoedTime (const uint8_t* data, int length);

struct BeatFragment
{
    int32_t stream = 0;
    uint32_t seq = 0;
    uint32_t oldest = 0;
    int index = 0;
    int count = 0;
    const uint8_t* payload = nullptr;
    int payloadBytes = 0;
};

// A beat data packet with a header, at least one fragment, an index below the count and at most
// mostPayloadBytes of payload; the payload points into data.
std::optional<BeatFragment> readBeatFragment (const uint8_t* data, int length);

// The sequence numbers an ask-again packet carries, for the sending side and for tests.
struct AskAgain
{
    int32_t stream = 0;
    std::vector<uint32_t> sequences;
};
std::optional<AskAgain> readAskAgain (const uint8_t* data, int length);

} // namespace ln::udp
