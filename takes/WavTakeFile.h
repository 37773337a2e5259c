#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace ln
{

// A one-channel WAV file that is complete on disk after every append: the RIFF and data sizes
// are brought up to date each time, so a take cut short by a crash or a kill keeps every sample
// appended before it. Each append goes to the disk in one write; after a short write (a full
// disk) the file ends at the last whole sample that arrived, and the header says so.
class WavTakeFile
{
public:
    // Starts a new, empty file with an empty data chunk: 24-bit integer samples, or 32-bit float.
    // isOpen() is false when that failed or the file already held something.
    WavTakeFile (const juce::File& file, double sampleRate, bool floatSamples);

    bool isOpen() const { return out != nullptr; }
    // A WAV file's sizes are 32-bit; a longer take goes on in another file.
    bool hasRoomFor (int count) const { return fits (length, count, floatSamples); }
    static bool fits (int64_t length, int count, bool floatSamples);

    // False when not every sample reached the disk; the file then stays as it was written.
    bool append (const float* samples, int count);

    int64_t lengthInSamples() const { return length; }

    // Asks the operating system to put what was written on the disk itself. False when it failed.
    bool sync();

private:
    bool writeHeader (double sampleRate);
    bool updateSizes();

    std::unique_ptr<juce::FileOutputStream> out;
    const bool floatSamples;
    const int bytesPerSample;
    int64_t length = 0;
    juce::MemoryBlock converted;
};

} // namespace ln
