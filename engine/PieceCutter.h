#pragma once

#include "engine/Piece.h"
#include "engine/TakeTap.h"

#include <cstdint>
#include <vector>

namespace ln
{

// Cuts a take into pieces at every whole quarter note of the producer's timeline, so each piece can
// be sent the moment its quarter note is sung. One cutter per take; message thread only.
class PieceCutter
{
public:
    // maxSamples 0 means pieces end only at quarter-note boundaries, jumps and finish().
    explicit PieceCutter (double rate, double pieceLength = 1.0, int32_t maxSamples = 0);

    // Receives every finished piece, of take 0: the take's number is the receiver's to set.
    PieceSink onPiece;

    // An invalid block, or one that does not follow the last, ends the current piece first.
    void feed (const TakeTap::Block& block);

    // Hands on the piece being gathered, if it holds any samples.
    void finish();

private:
    void startPiece (const TakeTap::Block& block, int offset, double ppq);
    int64_t samplesToBoundary (double ppq, double ppqPerSample) const;

    const double rate;
    const double pieceLength;
    const int32_t maxSamples;

    Piece current;
    int64_t pieceIndex = 0;
    bool inPiece = false;
    std::vector<float> gathered;
    int64_t nextExpected = 0;
};

// Where a take piece goes in the take file. The file starts at quarter note 0, while the producer
// still gets the whole piece, count-in included.
struct TakeFileSpan
{
    int32_t skip = 0;              // leading samples before quarter note 0, up to the whole piece
    int64_t startSample = 0;       // of the first sample kept
    double startPpq = 0.0;         // of the first sample kept, never below 0
};

TakeFileSpan takeFileSpanOf (const Piece& piece);

} // namespace ln
