#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The LNM1 container: a list of whole binary messages in one blob, as the producer's stored beat and
// a held take's bundle file carry them. Little-endian: magic, int32 count N, then N records of an
// int32 length followed by that many bytes.

namespace ln
{

struct MessageView
{
    const uint8_t* data = nullptr;   // into the container: it must outlive the view
    size_t size = 0;
};

// The container's messages in order, or nothing when any check fails: the blob is rejected whole.
// Bytes after the last record are ignored.
std::optional<std::vector<MessageView>> readMessageContainer (const uint8_t* data, size_t size);

juce::MemoryBlock writeMessageContainer (const std::vector<juce::MemoryBlock>& messages);

} // namespace ln
