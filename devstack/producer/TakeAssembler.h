#pragma once

#include "engine/Piece.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <optional>

namespace devstack
{

// Puts each take together from its pieces, in timeline order whatever order they came in, and
// writes it as a WAV file (32-bit float) whose first sample is the take's first sample on the
// producer's timeline; the file's BWF time reference holds that position, so a DAW places it there.
class TakeAssembler
{
public:
    explicit TakeAssembler (juce::File folder);

    // A piece sent again (same take and start) replaces the first copy. A piece of a take that
    // already ended writes the take again.
    void add (ln::Piece&& piece);

    // Writes take-N.wav; nothing when no piece of the take came or the file cannot be written.
    std::optional<juce::File> end (int32_t take);

    juce::File fileFor (int32_t take) const;

private:
    struct Take
    {
        std::map<int64_t, ln::Piece> pieces;   // by start sample
        bool ended = false;
    };

    bool write (int32_t take, const Take&) const;

    juce::File folder;
    std::map<int32_t, Take> takes;
};

} // namespace devstack
