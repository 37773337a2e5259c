#pragma once

#include "engine/Piece.h"
#include "takes/WavTakeFile.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace ln
{

// Writes a take into its song's folder: one WAV file per continuous run of pieces, each with a
// JSON description beside it. Pieces come in order; a jump in positions or a new take starts
// the next file. Runs on the message thread.
class TakeFileWriter
{
public:
    // Shown when samples of a take could not be saved (a full disk, a folder that cannot be written).
    static const juce::String notSavedNotice;

    // The folder the next files go to, and the fields every description carries after "take".
    void setDestination (const juce::File& folder, const juce::NamedValueSet& extraFields);
    void setArtist (const juce::String& name);

    // True when the piece follows on in the file that is open for its take, and fits in it.
    bool continues (const Piece& piece) const;

    // Starts the file for a piece. Nothing opens when the folder or file cannot be made; the
    // file of the earlier piece then stays as it is.
    void open (const Piece& piece, bool uncompressed);

    // Writes the piece's samples from quarter note 0 on. False when some of them did not reach
    // the disk; the file then ends there and the next piece starts a new one.
    bool write (const Piece& piece);

    // Ends the current file: an empty one is deleted, any other gets its final description, which
    // says "ongoing" unless finished. (While the file is written, its description is rewritten
    // after every piece, as that of the take's last file.)
    void close (bool finished);

    // The WAV file being written, or none.
    juce::File currentFile() const;
    const juce::Array<juce::File>& descriptionsWritten() const { return descriptions; }

private:
    struct TakeFile
    {
        juce::File wav;
        std::unique_ptr<WavTakeFile> out; // none once a write failed
        int32_t take = 0;
        juce::String artist;
        int64_t startSample = 0;
        int64_t nextExpected = 0;
        int32_t startBar = 0;
        double startPpq = 0.0;
        double sampleRate = 0.0;
        double bpm = 0.0;
        int64_t written = 0;
    };

    std::optional<TakeFile> createFile (const Piece& piece, bool uncompressed) const;
    bool writeDescription (const TakeFile& file, bool ongoing) const;

    juce::File folder;
    juce::NamedValueSet extra;
    juce::String artist;
    std::optional<TakeFile> current;
    juce::Array<juce::File> descriptions;
};

} // namespace ln
