#pragma once

#include "engine/Piece.h"
#include "takes/TakeUploadWriter.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ln
{

// Where the takes of cloud sessions wait for upload: the hidden ".to-send" in the takes folder.
juce::File toSendFolderOf (const juce::File& takesFolder);

// The names of one cloud-session take's files: session code, "-take-", take number, "-" and the
// take key in lower-case hexadecimal.
struct BoothTakeNames
{
    juce::File folder; // the to-send folder
    juce::String code;
    int32_t take = 0;
    uint32_t key = 0;

    juce::File bundle() const;            // the take's messages, LNM1
    juce::File part (int number) const;   // audio part, from 1, with its ".partial" ending
};

// One take of a cloud session, collected for upload instead of going to the producer. With a
// beat in the producer's own format, the take's messages (the artist's RSAI first, then the
// pieces and RSTE) become one LNM1 bundle; with an audio beat the audio goes into FLAC parts
// and the messages are not kept. Either way the files appear in the to-send folder under the
// names the upload picks up only once the take ends, whole. Message thread.
class BoothTake
{
public:
    static BoothTake bundled (BoothTakeNames names, juce::MemoryBlock artistMessage);
    static BoothTake audioParts (BoothTakeNames names, double sampleRate);

    void hold (juce::MemoryBlock message);
    void write (const Piece& piece);

    // At the end of the take: writes the bundle, or finishes the parts. False when a file could
    // not be written or renamed (the take itself is still whole in its song's folder).
    bool finish();

private:
    explicit BoothTake (BoothTakeNames names);
    bool writeBundle();

    BoothTakeNames names;
    std::vector<juce::MemoryBlock> held;
    std::unique_ptr<TakeUploadWriter> audio;
};

} // namespace ln
