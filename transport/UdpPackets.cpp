/*
 * Builds and reads UDP packets as plain byte blocks, keeping no state between calls. The builders
 * start from one shared header and append their fields in wire order, so the order of the append
 * calls is the format. The readers check length and magic before they touch a field and return
 * nothing when a check fails. Whose packet it is stays a separate question, answered by
 * hasIdentity.
 */
#include "transport/UdpPackets.h"

#include <cstring>

namespace ln::udp
{
namespace
{
constexpr uint8_t magic[4] = { 'L', 'N', 'U', '1' };

template <typename T>
T readLittle (const uint8_t* at)
{
    // Every platform the program runs on is little-endian, like the wire.
    T value;
    // Fields such as the double at offset 13 are not aligned; copying the bytes works at any
    // address, where reading through a cast pointer need not.
    std::memcpy (&value, at, sizeof (T));
    return value;
}

template <typename T>
void append (juce::MemoryBlock& packet, T value)
{
    packet.append (&value, sizeof (T));
}

juce::MemoryBlock header (PacketType type, const juce::MemoryBlock& identity)
{
    juce::MemoryBlock packet (magic, sizeof (magic));
    append (packet, static_cast<uint8_t> (type));
    uint8_t bytes[identityBytes] = {};
    // A shorter identity leaves zeros at the end and a longer one is cut, so the header stays 4 +
    // 1 + 8 = 13 bytes.
    identity.copyTo (bytes, 0, identityBytes);
    packet.append (bytes, identityBytes);
    return packet;
}
} // namespace

bool hasHeader (const uint8_t* data, int length)
{
    return data != nullptr && length >= headerBytes && std::memcmp (data, magic, sizeof (magic)) == 0;
}

bool hasIdentity (const uint8_t* data, int length, const juce::MemoryBlock& identity)
{
    return hasHeader (data, length) && identity.getSize() == identityBytes
        && std::memcmp (data + identityOffset, identity.getData(), identityBytes) == 0;
}

juce::MemoryBlock helloPacket (const juce::MemoryBlock& id, double sentMs, bool flag)
{
    auto packet = header (hello, id);
    append (packet, sentMs);
    append (packet, static_cast<uint8_t> (flag ? 1 : 0));
    return packet;
}

juce::MemoryBlock pingPacket (const juce::MemoryBlock& key, double sentMs)
{
    auto packet = header (ping, key);
    append (packet, sentMs);
    return packet;
}

juce::MemoryBlock askAgainPacket (const juce::MemoryBlock& id, int32_t stream, const std::vector<uint32_t>& sequences)
{
    jassert (sequences.size() <= 0xffff);
    auto packet = header (askAgain, id);
    append (packet, stream);
    append (packet, static_cast<uint16_t> (sequences.size()));
    for (auto seq : sequences)
        append (packet, seq);
    return packet;
}

std::optional<double> echoedTime (const uint8_t* data, int length)
{
    // The type byte is not looked at, so a caller that needs a particular kind of packet has to
    // check it.
    if (! hasHeader (data, length) || length < timedPacketBytes)
        return std::nullopt;
    return readLittle<double> (data + headerBytes);
}

std::optional<BeatFragment> readBeatFragment (const uint8_t* data, int length)
{
    if (! hasHeader (data, length) || length < beatHeaderBytes || data[4] != beatData
        || length - beatHeaderBytes > mostPayloadBytes)
        return std::nullopt;

    BeatFragment f;
    f.stream = readLittle<int32_t> (data + 13);
    f.seq = readLittle<uint32_t> (data + 17);
    f.oldest = readLittle<uint32_t> (data + 21);
    f.index = readLittle<uint16_t> (data + 25);
    f.count = readLittle<uint16_t> (data + 27);
    f.payload = data + beatHeaderBytes;
    f.payloadBytes = length - beatHeaderBytes;
    if (f.count < 1 || f.index >= f.count)
        return std::nullopt;
    return f;
}

std::optional<AskAgain> readAskAgain (const uint8_t* data, int length)
{
    constexpr int countAt = 17, firstAt = 19;
    if (! hasHeader (data, length) || length < firstAt || data[4] != askAgain)
        return std::nullopt;
    const int count = readLittle<uint16_t> (data + countAt);
    // The length must match exactly: three sequences need 19 + 4 * 3 = 31 bytes. This comes before
    // the reserve, so a count that the packet does not bear out allocates nothing.
    if (length != firstAt + 4 * count)
        return std::nullopt;

    AskAgain ask;
    ask.stream = readLittle<int32_t> (data + 13);
    ask.sequences.reserve (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        ask.sequences.push_back (readLittle<uint32_t> (data + firstAt + 4 * i));
    return ask;
}

} // namespace ln::udp
