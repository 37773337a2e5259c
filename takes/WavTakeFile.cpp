/*
 * Writes one-channel WAV data through an unbuffered stream. The constructor writes a header with
 * an empty data chunk, and each append converts its samples, writes them and then patches the two
 * size fields in place. The stream position is shared by these steps: it has to stand at the end
 * of the audio before an append, so updateSizes() puts it back there last.
 */
#include "takes/WavTakeFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace ln
{
namespace
{
// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header; the size fields sit at 4
// and 40.
constexpr int64_t headerBytes = 44;
constexpr int64_t riffSizeAt = 4;
constexpr int64_t dataSizeAt = 40;
constexpr int64_t largestFile = 0xffffffffLL;
constexpr int pcmFormat = 1;
constexpr int floatFormat = 3;

int bytesPerSampleOf (bool floatSamples) { return floatSamples ? 4 : 3; }

template <typename SampleFormat>
void convert (const float* from, char* to, int count)
{
    using namespace juce;
    using Source = AudioData::Pointer<AudioData::Float32, AudioData::NativeEndian, AudioData::NonInterleaved, AudioData::Const>;
    using Target = AudioData::Pointer<SampleFormat, AudioData::LittleEndian, AudioData::Interleaved, AudioData::NonConst>;
    Target (to, 1).convertSamples (Source (from), count);
}
} // namespace

WavTakeFile::WavTakeFile (const juce::File& file, double sampleRate, bool useFloat)
    : floatSamples (useFloat), bytesPerSample (bytesPerSampleOf (useFloat))
{
    // Unbuffered, so each append reaches the operating system before the sizes say it is there.
    // A file that already holds something is never written over.
    auto stream = std::make_unique<juce::FileOutputStream> (file, 0);
    // The stream opens at the end of an existing file, so a position other than 0 means it already
    // holds something.
    if (stream->openedOk() && stream->getPosition() == 0)
        out = std::move (stream);

    if (out != nullptr && ! writeHeader (sampleRate))
        out.reset();
}

bool WavTakeFile::writeHeader (double sampleRate)
{
    const auto rate = juce::roundToInt (sampleRate);
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    // A RIFF size leaves out its own first 8 bytes, so an empty file says 36.
    header.writeInt ((int) headerBytes - 8);
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort ((short) (floatSamples ? floatFormat : pcmFormat));
    header.writeShort (1);
    header.writeInt (rate);
    header.writeInt (rate * bytesPerSample);
    header.writeShort ((short) bytesPerSample);
    header.writeShort ((short) (bytesPerSample * 8));
    header.write ("data", 4);
    header.writeInt (0);
    jassert ((int64_t) header.getDataSize() == headerBytes);

    return out->write (header.getData(), header.getDataSize());
}

bool WavTakeFile::append (const float* samples, int count)
{
    if (out == nullptr || ! hasRoomFor (count))
        return false;
    if (count <= 0)
        return true;

    const auto bytes = (size_t) count * (size_t) bytesPerSample;
    converted.ensureSize (bytes);
    auto* data = static_cast<char*> (converted.getData());
    if (floatSamples)
        convert<juce::AudioData::Float32> (samples, data, count);
    else
        convert<juce::AudioData::Int24> (samples, data, count);

    // If only 100 bytes of 24-bit audio arrive, the length below grows by 33 samples and the odd
    // byte is not counted.
    const auto complete = out->write (data, bytes);
    // After a short write the file ends at the last whole sample; the next append overwrites the rest.
    length = (out->getPosition() - headerBytes) / bytesPerSample;
    // The sizes are brought up to date first, even after a short write.
    return updateSizes() && complete;
}

bool WavTakeFile::fits (int64_t length, int count, bool floatSamples)
{
    // The sum is 64-bit, so it cannot wrap: 24-bit audio ends at 1431655750 samples.
    return headerBytes + (length + count) * bytesPerSampleOf (floatSamples) <= largestFile;
}

bool WavTakeFile::sync()
{
    if (out == nullptr)
        return false;
    out->flush();
    return out->getStatus().wasOk();
}

bool WavTakeFile::updateSizes()
{
    // 4800 samples of 24 bits give a data size of 14400 and a RIFF size of 14436.
    const auto dataBytes = length * bytesPerSample;
    return out->setPosition (riffSizeAt) && out->writeInt ((int) (uint32_t) (headerBytes - 8 + dataBytes))
        && out->setPosition (dataSizeAt) && out->writeInt ((int) (uint32_t) dataBytes)
        && out->setPosition (headerBytes + dataBytes);
}

} // namespace ln
