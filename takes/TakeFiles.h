#pragma once

#include "engine/Piece.h"
#include "takes/WavTakeFile.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace ln
{

// The disk work of a take: one WAV file per continuous run of pieces, each with a JSON description
// beside it, brought up to date after every piece so a crash or a kill leaves both whole. What was
// written is asked to reach the disk itself at most once a second per file, and when a file ends.
// Used by one thread at a time (the take file writer's).
class TakeFiles
{
public:
    // What the files are for, fixed when a file starts.
    struct Start
    {
        juce::File wav;
        bool uncompressed = false;
        juce::String artist;
        juce::NamedValueSet extra;   // the fields every description carries after "take"
    };

    // What an operation did beyond its own file.
    struct Outcome
    {
        std::optional<juce::File> described;   // a file that ended and got its final description
        int64_t lost = 0;                      // samples that did not reach the disk
        bool broken = false;                   // the file asked for cannot take more
    };

    // Starts the file for a piece (only its header counts) and then ends the one before, as
    // finished when it was of another take. Broken, with the earlier file left as it is, when the
    // folder or the file cannot be made.
    Outcome open (const Piece& piece, const Start& start);

    // Writes the piece's samples from quarter note 0 on, when the piece follows on in the open
    // file. After a short write the file ends there; the next piece needs a new one.
    Outcome write (const Piece& piece);

    // Ends the current file: an empty one is deleted, any other gets its final description, which
    // says "ongoing" unless finished.
    Outcome close (bool finished);

private:
    struct TakeFile
    {
        Start start;
        std::unique_ptr<WavTakeFile> out;   // none once a write failed
        int32_t take = 0;
        int64_t startSample = 0;
        int64_t nextExpected = 0;
        int32_t startBar = 0;
        double startPpq = 0.0;
        double sampleRate = 0.0;
        double bpm = 0.0;
        int64_t written = 0;
        double lastSyncMs = 0.0;
    };

    static std::optional<TakeFile> createFile (const Piece& piece, const Start& start);
    static bool writeDescription (const TakeFile& file, bool ongoing, bool sync);
    bool continues (const Piece& piece) const;

    std::optional<TakeFile> current;
};

} // namespace ln
