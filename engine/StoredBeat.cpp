/*
 * Builds an immutable beat from a message container or an audio file, collecting its pieces
 * through StoredBeatPieces, then answers where to start and what comes next. The constructor works
 * out where each piece's gapless run ends; seek() uses that to choose between overlapping pieces,
 * and read() to know where to stop. The reading position lives in the caller's Cursor, so readers
 * sharing a beat don't disturb each other.
 */
#include "engine/StoredBeat.h"

#include "engine/BeatDecoder.h"
#include "engine/BeatMessage.h"
#include "engine/MessageContainer.h"
#include "engine/StoredBeatFile.h"
#include "engine/StoredBeatPieces.h"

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

    // A NaN tempo fails too, as comparisons with it are false. The lower bounds keep tempo and
    // denominator from being zero where they divide.
    bool acceptedMetre (double bpm, int numerator, int denominator) noexcept
    {
        return bpm > 0.0 && bpm < 1000.0 && numerator >= 1 && numerator <= 64 && denominator >= 1 && denominator <= 64;
    }

    // What the container's played messages say they hold, checked before any is decoded: a few bytes
    // of messages may declare hours of audio (silence the decoder fills in, or FLAC frames that repeat
    // one value), and no more than that can come out of them.
    bool declaredLengthFits (const std::vector<MessageView>& messages, const StoredBeatPieces& pieces)
    {
        double declaredSeconds = 0.0;
        // Messages without a readable header, or with a take number other than 0, add nothing to
        // the total.
        for (const auto& message : messages)
            if (const auto header = readBeatHeader (message.data, message.size); header && header->transport.take == 0)
                declaredSeconds += header->numSamples / header->transport.sampleRate;
        return pieces.fits (declaredSeconds);
    }

    Piece audioFilePiece (juce::AudioBuffer<float>&& audio, int64_t offset, double sampleRate, double bpm,
                          int numerator, int denominator)
    {
        Piece piece;
        piece.startSample = offset;
        piece.startPpq = (double) offset * bpm / (sampleRate * 60.0);
        // Sample 192000 at 48 kHz and 120 bpm is quarter note 8, bar 2 in 4/4. The small addition
        // keeps a start a hair below a bar line out of the bar before.
        piece.bar = (int32_t) std::floor (piece.startPpq / (numerator * 4.0 / denominator) + 0.000001);
        piece.bpm = bpm;
        piece.numerator = numerator;
        piece.denominator = denominator;
        piece.sampleRate = sampleRate;
        piece.audio = std::move (audio);
        return piece;
    }
}

StoredBeat::StoredBeat (std::vector<Piece> pieces) : stored (std::move (pieces)), runEnds (stored.size())
{
    // Goes backwards because a piece copies the run end of its successor: if only the first two of
    // three pieces join up, the result is 1, 1, 2.
    for (auto i = stored.size(); i-- > 0;)
        runEnds[i] = i + 1 < stored.size() && contiguous (i) ? runEnds[i + 1] : i;
}

std::shared_ptr<const StoredBeat> StoredBeat::madeOf (std::vector<Piece> pieces)
{
    if (pieces.empty())
        return nullptr;
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<const StoredBeat> (new StoredBeat (std::move (pieces)));
}

std::shared_ptr<const StoredBeat> StoredBeat::fromContainer (const uint8_t* data, size_t size, double deviceRate)
{
    const auto messages = readMessageContainer (data, size);
    StoredBeatPieces pieces (deviceRate);
    if (! messages || ! declaredLengthFits (*messages, pieces))
        return nullptr;

    BeatDecoder decoder;
    const PieceSink keep = [&pieces] (Piece&& piece) { pieces.add (std::move (piece)); };
    // Once the pieces overrun, the remaining messages are not decoded.
    for (const auto& message : *messages)
        if (! pieces.isOverrun())
            decoder.decode (message.data, message.size, keep);
    return madeOf (pieces.take());
}

std::shared_ptr<const StoredBeat> StoredBeat::fromAudio (std::unique_ptr<juce::InputStream> file, double bpm,
                                                         int numerator, int denominator, double deviceRate)
{
    if (! acceptedMetre (bpm, numerator, denominator))
        return nullptr;

    StoredBeatPieces pieces (deviceRate);
    const auto keep = [&] (juce::AudioBuffer<float>&& audio, int64_t offset, double sampleRate)
    {
        pieces.add (audioFilePiece (std::move (audio), offset, sampleRate, bpm, numerator, denominator));
        return ! pieces.isOverrun();
    };
    if (! readBeatFile (std::move (file), keep))
        return nullptr;
    return madeOf (pieces.take());
}

// first + 1 must be a valid index, which the constructor checks beforehand. Rates must match
// because startSample counts samples at the piece's own rate.
bool StoredBeat::contiguous (size_t first) const noexcept
{
    const auto& a = stored[first];
    const auto& b = stored[first + 1];
    return b.startSample == a.startSample + a.length() && b.sampleRate == a.sampleRate;
}

// 48000 samples at 48 kHz and 120 bpm last one second, so the piece ends 2 quarter notes after its
// start.
double StoredBeat::endPpq (size_t index) const noexcept
{
    const auto& piece = stored[index];
    return piece.startPpq + piece.length() / (piece.sampleRate * secondsPerPpq (piece));
}

std::optional<StoredBeat::Cursor> StoredBeat::seek (double ppq) const
{
    // With a NaN both rejecting comparisons below would be false, and every piece would seem to
    // contain it.
    if (! std::isfinite (ppq))
        return std::nullopt;

    std::optional<Cursor> inside;
    for (size_t i = 0; i < stored.size(); ++i)
    {
        const auto& piece = stored[i];
        // The end is exclusive: a position exactly there belongs to a piece starting at it. An
        // empty piece contains nothing.
        if (piece.startPpq > ppq || ppq >= endPpq (i))
            continue;
        // On a tie the earlier piece stays chosen.
        if (inside && endPpq (runEnds[i]) <= endPpq (runEnds[inside->piece]))
            continue;
        // A quarter of a quarter note into a piece at 120 bpm and 48 kHz is 0.25 * 0.5 * 48000 =
        // sample 6000. The clamp keeps rounding from pointing past the last sample.
        const auto offset = std::floor ((ppq - piece.startPpq) * secondsPerPpq (piece) * piece.sampleRate);
        inside = Cursor { i, (int) std::clamp (offset, 0.0, (double) (piece.length() - 1)) };
    }
    if (inside)
        return inside;

    // The position is in a gap or before the beat. The whole list is searched for the nearest
    // later start, so pieces need not be sorted by quarter note.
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
        // At the end of a run the cursor goes past the end even if more pieces follow, so later
        // reads return nothing and the caller must seek again to cross the gap.
        cursor.piece = cursor.piece < runEnds[cursor.piece] ? cursor.piece + 1 : stored.size();
        cursor.offset = 0;
    }
    return piece;
}

} // namespace ln
