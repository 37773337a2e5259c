#include "engine/StoredBeat.h"

#include "engine/BeatDecoder.h"
#include "engine/MessageContainer.h"

#include <algorithm>
#include <cmath>

namespace ln
{

namespace
{
    double secondsPerPpq (const Piece& piece) noexcept
    {
        return 60.0 / piece.bpm;
    }

    bool acceptedTransport (double sampleRate, double bpm, int numerator, int denominator) noexcept
    {
        return sampleRate >= 8000.0 && sampleRate <= 384000.0
            && bpm > 0.0 && bpm < 1000.0
            && numerator >= 1 && numerator <= 64 && denominator >= 1 && denominator <= 64;
    }
}

namespace
{
    // A beat comes as WAV or FLAC; other readers may spend long on a few hostile bytes.
    bool isBeatFileFormat (const juce::AudioFormatReader& reader)
    {
        return reader.getFormatName() == juce::WavAudioFormat().getFormatName()
            || reader.getFormatName() == juce::FlacAudioFormat().getFormatName();
    }

    // The length a WAV file's bytes can hold at most, whatever its header claims: its reader pads a
    // claimed length with silence, so a 44-byte file could otherwise ask for gigabytes.
    int64_t heldLength (const juce::AudioFormatReader& reader, int64_t fileBytes)
    {
        const auto frameBits = (int64_t) reader.bitsPerSample * reader.numChannels;
        if (reader.getFormatName() != juce::WavAudioFormat().getFormatName() || frameBits <= 0)
            return reader.lengthInSamples;
        return std::min<int64_t> (reader.lengthInSamples, fileBytes * 8 / frameBits);
    }
}

StoredBeat::StoredBeat (std::vector<Piece> pieces) : stored (std::move (pieces)), runEnds (stored.size())
{
    for (auto i = stored.size(); i-- > 0;)
        runEnds[i] = i + 1 < stored.size() && contiguous (i) ? runEnds[i + 1] : i;
}

std::shared_ptr<const StoredBeat> StoredBeat::fromContainer (const uint8_t* data, size_t size)
{
    const auto messages = readMessageContainer (data, size);
    if (! messages)
        return nullptr;

    BeatDecoder decoder;
    std::vector<Piece> pieces;
    const PieceSink keep = [&pieces] (Piece&& piece)
    {
        if (piece.length() > 0)
            pieces.push_back (std::move (piece));
    };
    for (const auto& message : *messages)
        decoder.decode (message.data, message.size, keep);

    if (pieces.empty())
        return nullptr;
    return std::shared_ptr<const StoredBeat> (new StoredBeat (std::move (pieces)));
}

std::shared_ptr<const StoredBeat> StoredBeat::fromAudio (std::unique_ptr<juce::InputStream> stream, double bpm,
                                                         int numerator, int denominator,
                                                         juce::AudioFormatManager& formats)
{
    const auto fileBytes = stream != nullptr ? stream->getTotalLength() : 0;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr || ! isBeatFileFormat (*reader) || ! acceptedTransport (reader->sampleRate, bpm, numerator, denominator))
        return nullptr;

    const auto length = heldLength (*reader, fileBytes);
    if (length < 1 || (double) length > reader->sampleRate * longestSeconds)
        return nullptr;

    const auto pieceLength = (int) reader->sampleRate;
    const auto barPpq = numerator * 4.0 / denominator;
    std::vector<Piece> pieces;
    for (int64_t offset = 0; offset < length; offset += pieceLength)
    {
        Piece piece;
        piece.startSample = offset;
        piece.startPpq = (double) offset * bpm / (reader->sampleRate * 60.0);
        piece.bar = (int32_t) std::floor (piece.startPpq / barPpq + 0.000001);
        piece.bpm = bpm;
        piece.numerator = numerator;
        piece.denominator = denominator;
        piece.sampleRate = reader->sampleRate;
        piece.audio.setSize (2, (int) std::min<int64_t> (pieceLength, length - offset));
        if (! reader->read (&piece.audio, 0, piece.length(), offset, true, true) || ! allFinite (piece.audio))
            return nullptr;
        pieces.push_back (std::move (piece));
    }
    return std::shared_ptr<const StoredBeat> (new StoredBeat (std::move (pieces)));
}

bool StoredBeat::contiguous (size_t first) const noexcept
{
    const auto& a = stored[first];
    const auto& b = stored[first + 1];
    return b.startSample == a.startSample + a.length() && b.sampleRate == a.sampleRate;
}

double StoredBeat::endPpq (size_t index) const noexcept
{
    const auto& piece = stored[index];
    return piece.startPpq + piece.length() / (piece.sampleRate * secondsPerPpq (piece));
}

std::optional<StoredBeat::Cursor> StoredBeat::seek (double ppq) const
{
    if (! std::isfinite (ppq))
        return std::nullopt;

    std::optional<Cursor> inside;
    for (size_t i = 0; i < stored.size(); ++i)
    {
        const auto& piece = stored[i];
        if (piece.startPpq > ppq || ppq >= endPpq (i))
            continue;
        if (inside && endPpq (runEnds[i]) <= endPpq (runEnds[inside->piece]))
            continue;
        const auto offset = std::floor ((ppq - piece.startPpq) * secondsPerPpq (piece) * piece.sampleRate);
        inside = Cursor { i, (int) std::clamp (offset, 0.0, (double) (piece.length() - 1)) };
    }
    if (inside)
        return inside;

    std::optional<Cursor> next;
    for (size_t i = 0; i < stored.size(); ++i)
        if (stored[i].startPpq > ppq && (! next || stored[i].startPpq < stored[next->piece].startPpq))
            next = Cursor { i, 0 };
    return next;
}

std::optional<Piece> StoredBeat::read (Cursor& cursor, int maxSamples) const
{
    if (cursor.piece >= stored.size() || maxSamples < 1)
        return std::nullopt;

    const auto& source = stored[cursor.piece];
    const auto length = std::min (maxSamples, source.length() - cursor.offset);
    auto piece = source.transportAt (cursor.offset);
    piece.audio.setSize (source.audio.getNumChannels(), length);
    for (int channel = 0; channel < source.audio.getNumChannels(); ++channel)
        piece.audio.copyFrom (channel, 0, source.audio, channel, cursor.offset, length);

    cursor.offset += length;
    if (cursor.offset >= source.length())
    {
        cursor.piece = cursor.piece < runEnds[cursor.piece] ? cursor.piece + 1 : stored.size();
        cursor.offset = 0;
    }
    return piece;
}

} // namespace ln
