#pragma once

#include "engine/Piece.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

namespace ln
{

// The audio of a cloud-session take recorded against an audio beat, as FLAC part files (24-bit,
// one channel). Each part starts at sample 0 of the beat and is silent up to the first sung
// sample, so it lines up with the beat when placed at the song's start; a jump back in the beat
// starts the next part. Samples before sample 0 are left out. Parts carry their ".partial" name
// until finish(), so a take cut short by a crash is never uploaded half. Message thread.
class TakeUploadWriter
{
public:
    // The file of each part, numbered from 1.
    using PartNamer = std::function<juce::File (int partNumber)>;

    TakeUploadWriter (double sampleRate, PartNamer partFile);

    // A part that cannot be opened is tried again, under the same number, with the next piece.
    void write (const Piece& piece);

    // Closes the current part and renames every part to its name without the ".partial"
    // ending. False when a part could not be renamed; it then keeps its ".partial" name.
    bool finish();

private:
    void openNextPart();
    void writeSilence (int64_t count);
    void writeSamples (const float* samples, int count);

    const double sampleRate;
    const PartNamer partFile;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int64_t position = 0; // of the next sample in the open part
    juce::Array<juce::File> parts;
    const std::vector<float> silence;
};

} // namespace ln
