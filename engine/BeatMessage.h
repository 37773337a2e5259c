#pragma once

#include "engine/MessageTag.h"
#include "engine/Piece.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The binary messages that carry the producer's beat, as they appear on the wire. Every integer and
// floating-point field is little-endian. This is the one reader and the one writer of their layout.

namespace ln
{

// The header shared by RSP2, RSPF and RSPO (60 bytes, tag included).
struct BeatHeader
{
    static constexpr size_t size = 60;
    static constexpr int32_t maxNumSamples = 11'520'000;

    uint32_t tag = 0;
    Piece transport;            // every field but the audio
    int32_t channels = 0;
    int32_t numSamples = 0;
};

// RSP2, RSPF or RSPO: the tags of the messages that carry the beat's audio.
bool isBeatTag (uint32_t tag) noexcept;

// The header of a beat message with every field in its accepted range, or nothing.
std::optional<BeatHeader> readBeatHeader (const uint8_t* data, size_t size);

void writeBeatHeader (juce::MemoryOutputStream& out, uint32_t tag, const Piece& transport,
                      int32_t channels, int32_t numSamples);

// Whether the message starts a stream: any RSP2 or RSPF, or an RSPO carrying the start flag.
bool isStartMessage (const uint8_t* data, size_t size) noexcept;

// An RSPO message: the header, then flags, preSkip, packetCount and the length-prefixed Opus packets.
struct OpusBeatMessage
{
    static constexpr size_t minimumSize = 65;
    static constexpr int maxPacketSize = 1500;
    static constexpr uint8_t startFlag = 1;
    static constexpr uint8_t endFlag = 2;

    BeatHeader header;
    uint8_t flags = 0;
    int16_t preSkip = 0;
    int16_t packetCount = 0;
    const uint8_t* packets = nullptr;   // into the message: it must outlive this view
    size_t packetBytes = 0;

    bool startsStream() const noexcept { return (flags & startFlag) != 0; }
    bool endsStream() const noexcept { return (flags & endFlag) != 0; }
};

// An RSPO message that passes its checks (take 0, 44.1 or 48 kHz, at least 65 bytes), or nothing.
// The packets are checked one by one as they are walked, because a broken one only ends the walk.
std::optional<OpusBeatMessage> readOpusBeatMessage (const uint8_t* data, size_t size);

// Walks the packets of an RSPO message in order.
class OpusPacketWalk
{
public:
    explicit OpusPacketWalk (const OpusBeatMessage& message) noexcept;

    // The next packet, or false at the end or at a packet whose length is outside 1 to 1500 or runs
    // past the message (then broken() holds).
    bool next (const uint8_t*& packet, int& length) noexcept;
    bool broken() const noexcept { return isBroken; }

private:
    const uint8_t* position;
    size_t remaining;
    int packetsLeft;
    bool isBroken = false;
};

// An RSP2 message holding the piece's audio.
juce::MemoryBlock writeUncompressedMessage (const Piece& piece);

// An RSP2 message read whole, of any take: the header and its audio, which must be all finite.
std::optional<Piece> readUncompressedMessage (const uint8_t* data, size_t size);

// An RSPF message: the header, then the piece's audio as one complete 24-bit FLAC stream; empty when
// the FLAC writer fails, since a header without its stream says nothing a reader could use.
juce::MemoryBlock writeFlacMessage (const Piece& piece);

// An RSPF message read whole, of any take; its FLAC stream must hold the header's channels and length.
std::optional<Piece> readFlacMessage (const uint8_t* data, size_t size);

// An RSPO message covering numSamples of the producer's timeline with these packets.
juce::MemoryBlock writeOpusBeatMessage (const Piece& transport, int32_t numSamples, uint8_t flags, int16_t preSkip,
                                        const std::vector<juce::MemoryBlock>& packets);

} // namespace ln
