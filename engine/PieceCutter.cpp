/*
 * Gathers the first channel of a take's blocks and hands on a mono piece at each multiple of the
 * piece length, at the sample cap, or when the blocks break off. A piece takes its transport from
 * its first sample, while the distance to its boundary is worked out anew from each block's stamp.
 * The last piece goes out only when finish() is called. takeFileSpanOf() separately finds the part
 * of a piece that lies at or after quarter note 0.
 */
#include "engine/PieceCutter.h"

#include <algorithm>
#include <cmath>

namespace ln
{
namespace
{
    // Positions are sums of many small steps; this keeps a sample that lands a hair before a
    // boundary from counting as a whole sample short of it.
    constexpr double epsilon = 0.000001;

    double ppqPerSample (double bpm, double rate) { return bpm / (rate * 60.0); }
}

PieceCutter::PieceCutter (double sampleRate, double quarterNotesPerPiece, int32_t mostSamplesPerPiece)
    : rate (sampleRate), pieceLength (quarterNotesPerPiece), maxSamples (mostSamplesPerPiece)
{
}

void PieceCutter::feed (const TakeTap::Block& block)
{
    if (! block.valid)
    {
        finish();
        return;
    }
    const auto& stamp = block.stamp;
    if (inPiece && stamp.startSample != nextExpected)
        finish();

    const auto q = ppqPerSample (stamp.bpm, rate);
    const auto* samples = block.audio.getReadPointer (0);
    const auto n = block.numSamples;
    for (int b = 0; b < n;)
    {
        const auto ppq = stamp.startPpq + b * q;
        if (! inPiece)
            startPiece (block, b, ppq);

        // At 120 bpm and 48 kHz a quarter note is 24000 samples, so from 0.75 the boundary at 1.0
        // is 6000 away.
        auto toBoundary = samplesToBoundary (ppq, q);
        if (toBoundary <= 0)
        {
            // A new stamp can put the position at or past the boundary: the gathered piece ends
            // and the same sample opens the next one. A piece still empty takes one sample
            // instead, so the loop always advances.
            if (! gathered.empty())
            {
                finish();
                continue;
            }
            toBoundary = 1;
        }

        auto wanted = toBoundary;
        if (maxSamples > 0)
            wanted = std::min (wanted, (int64_t) maxSamples - (int64_t) gathered.size());
        const auto taken = (int) std::min ((int64_t) (n - b), wanted);
        gathered.insert (gathered.end(), samples + b, samples + b + taken);
        b += taken;
        if (taken == wanted)
            finish();
    }
    nextExpected = stamp.startSample + n;
}

void PieceCutter::finish()
{
    if (inPiece && ! gathered.empty())
    {
        auto piece = current.transportAt (0);
        piece.audio.setSize (1, (int) gathered.size());
        std::copy (gathered.begin(), gathered.end(), piece.audio.getWritePointer (0));
        if (onPiece)
            onPiece (std::move (piece));
    }
    inPiece = false;
    gathered.clear();
}

void PieceCutter::startPiece (const TakeTap::Block& block, int offset, double ppq)
{
    const auto& stamp = block.stamp;
    const auto quartersPerBar = stamp.numerator * 4.0 / stamp.denominator;
    current.take = 0;
    current.startSample = stamp.startSample + offset;
    current.startPpq = ppq;
    current.bar = (int32_t) std::floor (ppq / quartersPerBar + epsilon);
    current.bpm = stamp.bpm;
    current.numerator = stamp.numerator;
    current.denominator = stamp.denominator;
    current.sampleRate = rate;
    // floor keeps the count-in right: -0.5 lies in piece -1, whose boundary is 0.
    pieceIndex = (int64_t) std::floor (ppq / pieceLength + epsilon);
    inPiece = true;
}

int64_t PieceCutter::samplesToBoundary (double ppq, double q) const
{
    return (int64_t) std::ceil (((double) (pieceIndex + 1) * pieceLength - ppq) / q - epsilon);
}

TakeFileSpan takeFileSpanOf (const Piece& piece)
{
    TakeFileSpan span;
    const auto q = ppqPerSample (piece.bpm, piece.sampleRate);
    // A start of -0.5 at 120 bpm and 48 kHz skips 12000 samples.
    if (piece.startPpq < 0.0)
        span.skip = (int32_t) std::min ((double) piece.length(), std::ceil (-piece.startPpq / q - epsilon));

    const auto kept = piece.transportAt (span.skip);
    span.startSample = kept.startSample;
    // Rounding, or a piece wholly before 0, can leave the start slightly or fully negative.
    span.startPpq = std::max (0.0, kept.startPpq);
    return span;
}

} // namespace ln
