/*
 * Builds beat files and message containers in memory whose declared sizes are independent of the
 * bytes that follow. WAV headers are written field by field, while FLAC lengths are patched into
 * the 64-bit group of packed fields that the stream information carries. The container builders
 * wrap such content in the engine's own message writers, so the outer framing comes from the same
 * code the program uses.
 */
#include "tests/support/HostileBeats.h"

#include "engine/BeatMessage.h"
#include "engine/MessageContainer.h"

namespace ln::test
{
namespace
{
    // Where the stream information's rate, channels, bits and 36-bit length sit: after "fLaC", the block
    // header and the block and frame sizes.
    constexpr size_t packedFieldsAt = 18;

    // Reads the eight bytes most significant first, as FLAC stores them, whatever the machine's
    // byte order. The block must hold at least 26 bytes.
    uint64_t packedFields (const uint8_t* bytes)
    {
        uint64_t value = 0;
        for (size_t i = 0; i < 8; ++i)
            value = value << 8 | bytes[packedFieldsAt + i];
        return value;
    }

    void setPackedFields (uint8_t* bytes, uint64_t value)
    {
        // The first byte takes the top eight bits (a shift of 56), the last takes the lowest (a
        // shift of 0), mirroring packedFields.
        for (size_t i = 0; i < 8; ++i)
            bytes[packedFieldsAt + i] = (uint8_t) (value >> (8 * (7 - i)));
    }

    constexpr uint64_t lengthMask = (uint64_t { 1 } << 36) - 1;

    juce::MemoryBlock streamInformationOnly (int rate, int channels, int64_t claimedLength)
    {
        juce::MemoryOutputStream out;
        out.write ("fLaC", 4);
        out.writeByte ((char) 0x80);                  // the last block, of type stream information
        out.writeByte (0);
        // The length of the body that follows: 2 + 2 bytes of block sizes, 6 of frame sizes, 8 of
        // packed fields and 16 of MD5 sum.
        out.writeShortBigEndian (34);
        out.writeShortBigEndian (4096);               // block sizes
        out.writeShortBigEndian (4096);
        out.writeRepeatedByte (0, 6 + 8 + 16);         // frame sizes, the packed fields, the MD5 sum
        auto block = out.getMemoryBlock();
        // From the top: 20 bits of rate, 3 of channels less one, 5 of bits per sample less one (23
        // means 24-bit), then 36 of length. The mask keeps a larger claim from spilling into the
        // other fields.
        setPackedFields (static_cast<uint8_t*> (block.getData()),
                         (uint64_t) rate << 44 | (uint64_t) (channels - 1) << 41 | uint64_t { 23 } << 36
                             | ((uint64_t) claimedLength & lengthMask));
        return block;
    }
}

juce::MemoryBlock wavHeader (int channels, int bits, int rate, uint32_t claimedBytes, int held)
{
    juce::MemoryOutputStream out;
    const auto frameBytes = channels * bits / 8;
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36. It
    // follows the claim, not the silence held.
    out.writeInt ((int) (36 + claimedBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (bits == 32 ? 3 : 1);   // float or PCM
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * frameBytes);
    out.writeShort ((short) frameBytes);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) claimedBytes);
    out.writeRepeatedByte (0, (size_t) held);
    return out.getMemoryBlock();
}

juce::MemoryBlock withChunk (juce::MemoryBlock wav, const char* type, uint32_t claimedLength)
{
    // Appends straight into wav, whose RIFF size stays as it was.
    juce::MemoryOutputStream out (wav, true);
    out.write (type, 4);
    out.writeInt ((int) claimedLength);
    out.writeRepeatedByte (0, 64);
    // The stream may grow the block beyond what was written; flushing trims it, and must happen
    // before wav is returned.
    out.flush();
    return wav;
}

juce::MemoryBlock withClaimedFlacLength (juce::MemoryBlock flac, int64_t claimedLength)
{
    auto* bytes = static_cast<uint8_t*> (flac.getData());
    // Clears only the low 36 bits, so the rate, channels and sample size of the original stream
    // survive.
    setPackedFields (bytes, (packedFields (bytes) & ~lengthMask) | ((uint64_t) claimedLength & lengthMask));
    return flac;
}

juce::MemoryBlock amplifyingFlacContainer()
{
    Piece transport;
    juce::MemoryOutputStream message;
    // The message header's channels and length match those claimed by the stream information
    // below, so the two agree with each other.
    writeBeatHeader (message, tag::RSPF, transport, 8, BeatHeader::maxNumSamples);
    message << streamInformationOnly (48000, 8, BeatHeader::maxNumSamples);
    return writeMessageContainer (std::vector<juce::MemoryBlock> (12, message.getMemoryBlock()));
}

std::vector<juce::MemoryBlock> silentOpusStretches (int count)
{
    const auto message = writeOpusBeatMessage (Piece {}, BeatHeader::maxNumSamples,
                                               OpusBeatMessage::startFlag | OpusBeatMessage::endFlag, 0, {});
    return std::vector<juce::MemoryBlock> ((size_t) count, message);
}

} // namespace ln::test
