/*
 * Pieces come in one at a time, are cut to the played channels, brought to the device rate and
 * counted against a sample budget fixed at construction. Going over the budget empties the
 * collection for good, so take() gives the beat or nothing.
 */
#include "engine/StoredBeatPieces.h"

#include <cmath>

namespace ln
{

namespace
{
    constexpr int playedChannels = 2;

    void keepPlayedChannels (Piece& piece)
    {
        if (piece.audio.getNumChannels() > playedChannels)
            piece.audio.setSize (playedChannels, piece.length(), true);
    }
}

// A rate that is not finite or not positive leaves a budget of zero.
StoredBeatPieces::StoredBeatPieces (double rate)
    : deviceRate (rate),
      mostSamples (std::isfinite (rate) && rate > 0.0 ? (int64_t) std::floor (longestSeconds * rate) : 0)
{
}

bool StoredBeatPieces::fits (double seconds) const noexcept
{
    return (double) heldSamples + std::floor (seconds * deviceRate) <= (double) mostSamples;
}

void StoredBeatPieces::add (Piece piece)
{
    if (overrun || piece.length() == 0)
        return;
    // Cut before the conversion, so the extra channels are not resampled.
    keepPlayedChannels (piece);
    auto converted = converter.convert (std::move (piece), deviceRate);
    if (! converted || converted->length() == 0)
        return;

    heldSamples += converted->length();
    overrun = heldSamples > mostSamples;
    if (overrun)
        pieces.clear();
    else
        pieces.push_back (std::move (*converted));
}

std::vector<Piece> StoredBeatPieces::take()
{
    return overrun ? std::vector<Piece> {} : std::move (pieces);
}

} // namespace ln
