#pragma once

#include "engine/Piece.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// Take pieces as the producer receives them. Kept apart from BinaryMessages.h, which needs no more
// than juce_core, so that the fuzzed dispatch builds on its own.
namespace ln::wire
{

// What the producer announced, and what the artist chose.
struct TakePieceFormat
{
    bool producerTakesFlac = false;       // it sent RSFT
    bool producerTakesNumbered = false;   // it sent RSNT
    bool uncompressedTakes = false;       // the artist's choice, which wins over FLAC
};

struct TakePieceMessage
{
    juce::MemoryBlock message;   // empty when the FLAC stream could not be written
    int64_t identity = 0;        // the position the producer's RSAK names: sequence when numbered, else startSample
};

// RSP2 or RSPF (24-bit FLAC), wrapped in RSTP with the take key and sequence when numbered.
TakePieceMessage takePiece (const Piece& piece, const TakePieceFormat& format, int32_t takeKey, int32_t sequence);

} // namespace ln::wire
