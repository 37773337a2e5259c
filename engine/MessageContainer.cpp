/*
 * Packs messages into one block of bytes and splits such a block again. The layout is the magic
 * number, a count, then a length and the bytes for each message, with little-endian 32-bit
 * integers. A single message of 3 bytes makes a block of 15.
 */
#include "engine/MessageContainer.h"

#include <algorithm>

namespace ln
{

namespace
{
    constexpr int32_t magic = 0x4c4e4d31;   // "LNM1", so the file begins with the bytes "1MNL"
    constexpr int32_t maxMessages = 10'000'000;
    constexpr int32_t maxReserved = 100'000;   // a lying count must not reserve memory up front

    int32_t int32At (const uint8_t* data) noexcept
    {
        return (int32_t) juce::ByteOrder::littleEndianInt (data);
    }
}

std::optional<std::vector<MessageView>> readMessageContainer (const uint8_t* data, size_t size)
{
    if (size < 8 || int32At (data) != magic)
        return std::nullopt;
    const auto count = int32At (data + 4);
    if (count < 0 || count > maxMessages)
        return std::nullopt;

    std::vector<MessageView> messages;
    messages.reserve ((size_t) std::min (count, maxReserved));
    size_t offset = 8;
    for (int32_t i = 0; i < count; ++i)
    {
        // The offset never passes size, so this subtraction cannot wrap.
        if (size - offset < 4)
            return std::nullopt;
        const auto length = int32At (data + offset);
        offset += 4;
        if (length < 0 || (size_t) length > size - offset)
            return std::nullopt;
        // No bytes are copied here: the view is made from a pointer into data, which must outlive
        // it.
        messages.push_back ({ data + offset, (size_t) length });
        offset += (size_t) length;
    }
    // Bytes after the last counted message are ignored.
    return messages;
}

juce::MemoryBlock writeMessageContainer (const std::vector<juce::MemoryBlock>& messages)
{
    juce::MemoryOutputStream out;
    out.writeInt (magic);
    out.writeInt ((int) messages.size());
    for (const auto& message : messages)
    {
        out.writeInt ((int) message.getSize());
        out << message;
    }
    return out.getMemoryBlock();
}

} // namespace ln
