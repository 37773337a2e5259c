#pragma once

#include "engine/PeakMap.h"
#include "engine/Piece.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace ln
{

// The continuous attempts within each take, for the lanes and for listening back: going back to an
// earlier point of the same take (the producer looping bars) starts the next pass. Message thread only.
class TakePasses
{
public:
    struct Range
    {
        double startPpq = 0.0, endPpq = 0.0;
        double bpm = 120.0;
        int32_t numerator = 4, denominator = 4;
        juce::Array<juce::File> files;   // the take files holding the range, in order
    };

    struct Pass
    {
        int32_t take = 0;
        int passNumber = 1;
        double furthestPpq = 0.0;
        std::vector<Range> ranges;
        PeakMap levels;
    };

    // Records a piece of a numbered take; takeFile is the file it went to, or none.
    void add (const Piece& piece, const juce::File& takeFile);

    // Oldest first.
    const std::vector<Pass>& passes() const noexcept { return all; }

private:
    bool startsNewPass (const Piece& piece) const;
    int nextPassNumber (int32_t take) const;
    static void extend (Pass& pass, const Piece& piece, double endPpq);

    std::vector<Pass> all;
};

} // namespace ln
