#pragma once

#include "engine/BeatMessage.h"
#include "engine/OpusBeatStream.h"
#include "engine/Piece.h"

#include <cstddef>
#include <cstdint>

namespace ln
{

// Turns beat messages (RSP2, RSPF, RSPO) into pieces at the message's own rate. A message that fails
// any check is dropped whole. Takes no lock: the caller holds the controller's beat mutex around
// every call, so the live stream (relay and UDP) and its Opus state are only touched by one at a time.
class BeatDecoder
{
public:
    // Hands the message's pieces to the sink; take pieces (take other than 0) are read but not handed on.
    // Returns whether the message was a beat message that passed its checks.
    bool decode (const uint8_t* data, size_t size, const PieceSink& sink);
    void reset() noexcept { opus.reset(); }

private:
    OpusBeatStream opus;
};

} // namespace ln
