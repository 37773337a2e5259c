/*
 * Converts beat audio to and from three message kinds that share one 60-byte header. The readers
 * go through readBeatHeader, which refuses out-of-range fields, before they measure the payload
 * against what the header promises. Uncompressed and FLAC messages yield a Piece that owns its
 * audio, whereas an Opus message yields a view into the caller's bytes, to be stepped through with
 * OpusPacketWalk. The writers put out the header first and append their payload; the field order
 * in writeBeatHeader and the offsets in readBeatHeader must change together.
 */
#include "engine/BeatMessage.h"

#include "engine/BeatBuffer.h"
#include "engine/FlacStreamReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>

namespace ln
{

namespace
{
    // Positions this far out are no session's (thousands of years at 48 kHz); refusing them keeps every
    // sum and rate conversion of positions far from overflowing.
    constexpr int64_t positionLimit = int64_t { 1 } << 53;

    // None of these four readers knows the message size, so the caller must first have checked
    // that the whole field lies inside the data.
    int32_t int32At (const uint8_t* data, size_t offset) noexcept
    {
        return (int32_t) juce::ByteOrder::littleEndianInt (data + offset);
    }

    int64_t int64At (const uint8_t* data, size_t offset) noexcept
    {
        return (int64_t) juce::ByteOrder::littleEndianInt64 (data + offset);
    }

    int16_t int16At (const uint8_t* data, size_t offset) noexcept
    {
        return (int16_t) juce::ByteOrder::littleEndianShort (data + offset);
    }

    double doubleAt (const uint8_t* data, size_t offset) noexcept
    {
        const auto bits = juce::ByteOrder::littleEndianInt64 (data + offset);
        double value;
        // Copying the bits avoids an aliasing cast and works at offsets such as 28 and 44, which
        // are not multiples of eight.
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }

    bool inRange (const BeatHeader& header) noexcept
    {
        const auto& t = header.transport;
        // The comparisons are phrased so that a NaN fails them. Tempo and rate are tested before
        // steppablePpqLimit is given them. The unsigned cast refuses negative lengths with the
        // same test as too long ones: -1 becomes 4294967295. A length of zero passes.
        return t.take >= 0
            && t.startSample > -positionLimit && t.startSample < positionLimit
            && t.bpm > 0.0 && t.bpm < 1000.0
            && t.numerator >= 1 && t.numerator <= 64
            && t.denominator >= 1 && t.denominator <= 64
            && t.sampleRate >= 8000.0 && t.sampleRate <= 384000.0
            && std::abs (t.startPpq) <= steppablePpqLimit (t.bpm, t.sampleRate)
            && header.channels >= 1 && header.channels <= 8
            && (uint32_t) header.numSamples <= (uint32_t) BeatHeader::maxNumSamples;
    }
}

bool isBeatTag (uint32_t tag) noexcept
{
    return tag == tag::RSP2 || tag == tag::RSPF || tag == tag::RSPO;
}

std::optional<BeatHeader> readBeatHeader (const uint8_t* data, size_t size)
{
    // The size test comes first because the reads below use fixed offsets, the last being four
    // bytes at 56.
    if (size < BeatHeader::size || ! isBeatTag (readTag (data, size)))
        return std::nullopt;

    BeatHeader header;
    header.tag = readTag (data, size);
    header.transport.take = int32At (data, 4);
    header.transport.startSample = int64At (data, 8);
    header.transport.startPpq = doubleAt (data, 16);
    header.transport.bar = int32At (data, 24);
    header.transport.bpm = doubleAt (data, 28);
    header.transport.numerator = int32At (data, 36);
    header.transport.denominator = int32At (data, 40);
    header.transport.sampleRate = doubleAt (data, 44);
    header.channels = int32At (data, 52);
    header.numSamples = int32At (data, 56);

    if (! inRange (header))
        return std::nullopt;
    return header;
}

void writeBeatHeader (juce::MemoryOutputStream& out, uint32_t tag, const Piece& transport,
                      int32_t channels, int32_t numSamples)
{
    // The widths add up to the 60 bytes of BeatHeader::size, and JUCE's stream writes these
    // numbers little-endian, as the readers expect.
    out.writeInt ((int) tag);
    out.writeInt (transport.take);
    out.writeInt64 (transport.startSample);
    out.writeDouble (transport.startPpq);
    out.writeInt (transport.bar);
    out.writeDouble (transport.bpm);
    out.writeInt (transport.numerator);
    out.writeInt (transport.denominator);
    out.writeDouble (transport.sampleRate);
    out.writeInt (channels);
    out.writeInt (numSamples);
}

bool isStartMessage (const uint8_t* data, size_t size) noexcept
{
    // Looks at nothing but the tag and the flag byte just after the header; ranges and payload are
    // left to the full readers.
    const auto tag = readTag (data, size);
    if (tag == tag::RSP2 || tag == tag::RSPF)
        return true;
    return tag == tag::RSPO && size > BeatHeader::size && (data[BeatHeader::size] & OpusBeatMessage::startFlag) != 0;
}

std::optional<OpusBeatMessage> readOpusBeatMessage (const uint8_t* data, size_t size)
{
    // The 65 bytes are the header, one flag byte and two 16-bit fields, so the reads at 60, 61 and
    // 63 stay inside and the packetBytes subtraction cannot wrap.
    if (size < OpusBeatMessage::minimumSize || readTag (data, size) != tag::RSPO)
        return std::nullopt;
    auto header = readBeatHeader (data, size);
    if (! header || header->transport.take != 0
        || (header->transport.sampleRate != 44100.0 && header->transport.sampleRate != 48000.0))
        return std::nullopt;

    OpusBeatMessage message;
    message.header = std::move (*header);
    message.flags = data[60];
    message.preSkip = int16At (data, 61);
    message.packetCount = int16At (data, 63);
    message.packets = data + OpusBeatMessage::minimumSize;
    message.packetBytes = size - OpusBeatMessage::minimumSize;
    return message;
}

OpusPacketWalk::OpusPacketWalk (const OpusBeatMessage& message) noexcept
    : position (message.packets), remaining (message.packetBytes), packetsLeft (message.packetCount)
{
}

bool OpusPacketWalk::next (const uint8_t*& packet, int& length) noexcept
{
    // A zero or negative packet count ends the walk here without marking it broken.
    if (isBroken || packetsLeft <= 0)
        return false;
    --packetsLeft;

    // With no room for a length prefix, length becomes 0 and fails the next test before remaining
    // - 2 could wrap. With 10 bytes remaining, a length of 8 is accepted and leaves 0, while 9 is
    // refused.
    length = remaining < 2 ? 0 : int16At (position, 0);
    if (length < 1 || length > OpusBeatMessage::maxPacketSize || (size_t) length > remaining - 2)
    {
        // The next packet's place is known only from this length, so the walk cannot pick up again
        // and later calls return false.
        isBroken = true;
        return false;
    }
    packet = position + 2;
    position += 2 + length;
    remaining -= 2 + (size_t) length;
    return true;
}

juce::MemoryBlock writeUncompressedMessage (const Piece& piece)
{
    juce::MemoryOutputStream out;
    const auto channels = piece.audio.getNumChannels();
    // Channels follow one another whole rather than interleaved: 2 channels of 480 samples make 60
    // + 2 × 480 × 4 = 3900 bytes.
    writeBeatHeader (out, tag::RSP2, piece, channels, piece.length());
    for (int channel = 0; channel < channels; ++channel)
        out.write (piece.audio.getReadPointer (channel), sizeof (float) * (size_t) piece.length());
    return out.getMemoryBlock();
}

namespace
{
    // Sets up the transport fields and the buffer's shape; the caller must write every sample, as
    // setSize need not clear them.
    Piece emptyPieceFor (const BeatHeader& header)
    {
        auto piece = header.transport.transportAt (0);
        piece.audio.setSize (header.channels, header.numSamples);
        return piece;
    }
}

std::optional<Piece> readUncompressedMessage (const uint8_t* data, size_t size)
{
    const auto header = readBeatHeader (data, size);
    // The payload must match exactly, neither short nor with bytes left over. Testing this before
    // the buffer is allocated means a small message cannot claim a huge piece, and it keeps the
    // copies below inside the data.
    if (! header || header->tag != tag::RSP2
        || size - BeatHeader::size != (size_t) header->channels * (size_t) header->numSamples * sizeof (float))
        return std::nullopt;

    auto piece = emptyPieceFor (*header);
    const auto channelBytes = (size_t) header->numSamples * sizeof (float);
    for (int channel = 0; channel < header->channels; ++channel)
        std::memcpy (piece.audio.getWritePointer (channel), data + BeatHeader::size + (size_t) channel * channelBytes,
                     channelBytes);
    if (! allFinite (piece.audio))
        return std::nullopt;
    return piece;
}

juce::MemoryBlock writeFlacMessage (const Piece& piece)
{
    juce::MemoryOutputStream out;
    const auto channels = piece.audio.getNumChannels();
    writeBeatHeader (out, tag::RSPF, piece, channels, piece.length());

    // Filled in the inner scope, because the FLAC stream is finished and the block trimmed to its
    // real size only when the writer and its output stream are destroyed. Appending it to the
    // message inside that scope would send an incomplete stream.
    juce::MemoryBlock flacStream;
    {
        juce::FlacAudioFormat format;
        // A writer that refuses the stream hands it back undeleted.
        auto stream = std::make_unique<juce::MemoryOutputStream> (flacStream, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), piece.sampleRate, (unsigned int) channels, 24, {}, 0));
        if (writer == nullptr)
            return {};
        // The writer now deletes the stream, so keeping the other owner would free it twice.
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (piece.audio, 0, piece.length()))
            return {};
    }
    out << flacStream;
    return out.getMemoryBlock();
}

std::optional<Piece> readFlacMessage (const uint8_t* data, size_t size)
{
    // A piece longer than the beat buffer could never be played, so it is not worth decoding.
    const auto header = readBeatHeader (data, size);
    if (! header || header->tag != tag::RSPF || size <= BeatHeader::size || header->numSamples > BeatBuffer::ringCapacity)
        return std::nullopt;

    auto audio = readFlacStream (data + BeatHeader::size, size - BeatHeader::size, header->channels, header->numSamples);
    // The decoded length must equal the header's, so that the piece covers exactly the stretch of
    // timeline the message announced.
    if (! audio || audio->getNumSamples() != header->numSamples)
        return std::nullopt;

    auto piece = header->transport.transportAt (0);
    piece.audio = std::move (*audio);
    return piece;
}

juce::MemoryBlock writeOpusBeatMessage (const Piece& transport, int32_t numSamples, uint8_t flags, int16_t preSkip,
                                        const std::vector<juce::MemoryBlock>& packets)
{
    juce::MemoryOutputStream out;
    // The channel count is always 2. For readOpusBeatMessage to accept the result, the transport
    // must have take 0 and a rate of 44.1 or 48 kHz.
    writeBeatHeader (out, tag::RSPO, transport, 2, numSamples);
    out.writeByte ((char) flags);
    out.writeShort (preSkip);
    // The count and the packet sizes are narrowed to 16 bits, so the caller must keep the count
    // within 32767 and each packet within 1 to 1500 bytes, or the walk stops early. Packets of 100
    // and 120 bytes make a message of 65 + 102 + 122 = 289 bytes.
    out.writeShort ((short) packets.size());
    for (const auto& packet : packets)
    {
        out.writeShort ((short) packet.getSize());
        out << packet;
    }
    return out.getMemoryBlock();
}

} // namespace ln
