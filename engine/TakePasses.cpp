/*
 * Sorts incoming pieces into passes by take number and musical position, and within a pass into
 * ranges that join without a gap. add() settles the pass first, then the range, and moves the
 * furthest position on last, because the next piece is judged against it.
 */
#include "engine/TakePasses.h"

#include <algorithm>

namespace ln
{
namespace
{
    // Pieces of one run meet within rounding; a real step back or forward is far larger.
    constexpr double tolerance = 0.001;
}

void TakePasses::add (const Piece& piece, const juce::File& takeFile)
{
    if (startsNewPass (piece))
    {
        Pass pass;
        pass.take = piece.take;
        pass.passNumber = nextPassNumber (piece.take);
        pass.furthestPpq = piece.startPpq;
        all.push_back (std::move (pass));
    }

    // Quarter notes per sample: at 120 bpm and 48000 Hz, 48000 samples span 2 quarters.
    const auto q = piece.bpm / (piece.sampleRate * 60.0);
    const auto endPpq = piece.startPpq + piece.length() * q;
    auto& pass = all.back();
    extend (pass, piece, endPpq);

    auto& files = pass.ranges.back().files;
    if (takeFile != juce::File() && (files.isEmpty() || files.getLast() != takeFile))
        files.add (takeFile);

    pass.furthestPpq = std::max (pass.furthestPpq, endPpq);
    addToPeakMap (pass.levels, piece.audio.getArrayOfReadPointers(), piece.audio.getNumChannels(), piece.length(),
                  piece.startPpq, q);
}

bool TakePasses::startsNewPass (const Piece& piece) const
{
    // Only the newest pass is compared, so coming back to an earlier take also opens a pass.
    return all.empty() || all.back().take != piece.take || piece.startPpq < all.back().furthestPpq - tolerance;
}

int TakePasses::nextPassNumber (int32_t take) const
{
    int highest = 0;
    for (const auto& pass : all)
        if (pass.take == take)
            highest = std::max (highest, pass.passNumber);
    return highest + 1;
}

void TakePasses::extend (Pass& pass, const Piece& piece, double endPpq)
{
    // A gap forward opens a new range but stays in the same pass.
    if (pass.ranges.empty() || piece.startPpq > pass.ranges.back().endPpq + tolerance)
        pass.ranges.push_back ({ piece.startPpq, endPpq, piece.bpm, piece.numerator, piece.denominator, {} });
    else
        pass.ranges.back().endPpq = endPpq;
}

} // namespace ln
