#include "engine/BeatDecoder.h"

#include <cstring>

namespace ln
{

namespace
{
    Piece pieceFor (const BeatHeader& header)
    {
        auto piece = header.transport.transportAt (0);
        piece.audio.setSize (header.channels, header.numSamples);
        return piece;
    }
}

bool BeatDecoder::decode (const uint8_t* data, size_t size, const PieceSink& sink)
{
    const auto tag = readTag (data, size);
    if (tag == tags::uncompressed || tag == tags::flac)
    {
        auto piece = tag == tags::uncompressed ? readUncompressed (data, size) : readFlac (data, size);
        if (piece && piece->take == 0)
            sink (std::move (*piece));
        return piece.has_value();
    }

    const auto message = readOpusBeatMessage (data, size);
    if (message)
        opus.decode (*message, sink);
    return message.has_value();
}

std::optional<Piece> BeatDecoder::readUncompressed (const uint8_t* data, size_t size) const
{
    const auto header = readBeatHeader (data, size);
    if (! header || size - BeatHeader::size != (size_t) header->channels * (size_t) header->numSamples * sizeof (float))
        return std::nullopt;

    auto piece = pieceFor (*header);
    for (int channel = 0; channel < header->channels; ++channel)
        std::memcpy (piece.audio.getWritePointer (channel),
                     data + BeatHeader::size + (size_t) channel * (size_t) header->numSamples * sizeof (float),
                     (size_t) header->numSamples * sizeof (float));
    if (! allFinite (piece.audio))
        return std::nullopt;
    return piece;
}

std::optional<Piece> BeatDecoder::readFlac (const uint8_t* data, size_t size)
{
    const auto header = readBeatHeader (data, size);
    if (! header || size <= BeatHeader::size)
        return std::nullopt;

    std::unique_ptr<juce::AudioFormatReader> reader (
        flacFormat.createReaderFor (new juce::MemoryInputStream (data + BeatHeader::size, size - BeatHeader::size, false),
                                    true));
    if (reader == nullptr || (int) reader->numChannels != header->channels
        || reader->lengthInSamples != header->numSamples)
        return std::nullopt;

    auto piece = pieceFor (*header);
    if (! reader->read (piece.audio.getArrayOfWritePointers(), header->channels, 0, header->numSamples))
        return std::nullopt;
    return piece;
}

} // namespace ln
