#pragma once

#include "engine/TransportSegment.h"

#include <cstdint>

namespace ln
{

// A stretch of beat samples just written into the outputs.
struct BeatRun
{
    int offset = 0;          // in the block
    int count = 0;
    int64_t position = 0;    // sample position of the first sample on the producer's timeline
    TransportSegment segment;
    bool fromReplay = false;
};

// Receives every run of beat audio played, from the buffer and from the bar replay alike.
class RunSink
{
public:
    virtual ~RunSink() = default;
    virtual void beatRunPlayed (const BeatRun& run) noexcept = 0;
};

} // namespace ln
