/*
 * Encodes a take piece in the form the producer can read and pairs it with the position its
 * acknowledgement will name.
 */
#include "relay/TakePieceMessage.h"

#include "engine/BeatMessage.h"
#include "relay/BinaryMessages.h"

namespace ln::wire
{

TakePieceMessage takePiece (const Piece& piece, const TakePieceFormat& format, int32_t takeKey, int32_t sequence)
{
    const auto flac = format.producerTakesFlac && ! format.uncompressedTakes;
    auto inner = flac ? writeFlacMessage (piece) : writeUncompressedMessage (piece);

    if (! format.producerTakesNumbered)
        return { std::move (inner), piece.startSample };
    // Passed on unwrapped, so that the caller still sees an empty message.
    if (inner.isEmpty())
        return { {}, sequence };
    return { numbered (takeKey, sequence, inner), sequence };
}

} // namespace ln::wire
