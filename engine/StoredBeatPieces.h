#pragma once

#include "engine/DeviceRateConverter.h"
#include "engine/Piece.h"

#include <cstdint>
#include <vector>

namespace ln
{

// A stored beat's pieces while it is built: each brought to the device rate as it comes, with at most
// the two channels the beat buffer plays, and the whole held to the longest beat at the device rate.
// So what a beat costs in memory follows from its length alone, not from its file's rate or channel
// count, nor from what its headers claim.
class StoredBeatPieces
{
public:
    static constexpr double longestSeconds = 1800.0;

    explicit StoredBeatPieces (double deviceRate);

    // Whether that much more audio would still fit, for refusing declared lengths before anything
    // is decoded.
    bool fits (double seconds) const noexcept;

    // Adds the piece; once the beat runs past the longest it keeps nothing more and is overrun.
    void add (Piece piece);
    bool isOverrun() const noexcept { return overrun; }

    // The pieces, or none when the beat was overrun.
    std::vector<Piece> take();

private:
    DeviceRateConverter converter;
    double deviceRate;
    int64_t mostSamples;
    int64_t heldSamples = 0;
    bool overrun = false;
    std::vector<Piece> pieces;
};

} // namespace ln
