#include "account/CloudAudio.h"

#include "engine/StoredBeatFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace ln::cloud
{

namespace
{
constexpr int bitsPerSample = 24;
constexpr int fileBufferBytes = 32 * 1024;

std::unique_ptr<juce::AudioFormatWriter> writerFor (juce::AudioFormat& format, const juce::File& file, double rate, int channels)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file, fileBufferBytes);
    if (! stream->openedOk())
        return {};
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) channels, bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release();   // the writer owns it now
    return writer;
}

// The channel count a FLAC's STREAMINFO gives, or 0 when its start is no FLAC stream.
int flacChannels (const juce::File& flac)
{
    juce::FileInputStream in (flac);
    juce::uint8 head[21] = {};
    if (! in.openedOk() || in.read (head, (int) sizeof (head)) != (int) sizeof (head) || memcmp (head, "fLaC", 4) != 0)
        return 0;
    return ((head[20] >> 1) & 7) + 1;
}

// The channel count of a RIFF WAV's "fmt " chunk, or 0 when there is none among its first chunks.
int wavChannels (const juce::File& wav)
{
    juce::FileInputStream in (wav);
    char riff[12] = {};
    if (! in.openedOk() || in.read (riff, 12) != 12 || memcmp (riff, "RIFF", 4) != 0 || memcmp (riff + 8, "WAVE", 4) != 0)
        return 0;
    for (int chunk = 0; chunk < 64 && ! in.isExhausted(); ++chunk)
    {
        char id[4] = {};
        if (in.read (id, 4) != 4)
            return 0;
        const auto size = (juce::int64) (juce::uint32) in.readInt();
        if (memcmp (id, "fmt ", 4) == 0)
        {
            if (size < 16)
                return 0;
            in.readShort();   // the format tag: the reader decides what it may hold
            return (int) (juce::uint16) in.readShort();
        }
        if (! in.setPosition (in.getPosition() + size + (size & 1)))
            return 0;
    }
    return 0;
}

// Reads the audio file as its bytes come (its XML chunks hidden from JUCE's reader, its header's
// claims checked against its length) and writes its first channels in the given format.
bool writeAs (juce::AudioFormat&& format, const juce::File& from, const juce::File& to, int channels)
{
    std::unique_ptr<juce::AudioFormatWriter> writer;
    const auto keep = [&] (juce::AudioBuffer<float>&& stretch, int64_t, double rate) {
        if (writer == nullptr)
            writer = writerFor (format, to, rate, channels);
        // Every stretch comes in two channels; a mono file writes the first.
        return writer != nullptr && writer->writeFromAudioSampleBuffer (stretch, 0, stretch.getNumSamples());
    };
    const auto read = readBeatFile (std::make_unique<juce::FileInputStream> (from), keep);
    const auto wrote = writer != nullptr;
    writer.reset();   // completes the file's header
    return read && wrote;
}
} // namespace

bool encodeTakeAsFlac (const juce::File& wav, const juce::File& flac)
{
    const auto channels = juce::jmin (2, wavChannels (wav));
    if (channels < 1)
        return false;
    return writeAs (juce::FlacAudioFormat(), wav, flac, channels);
}

bool decodeFlacAsTake (const juce::File& flac, const juce::File& wav)
{
    const auto channels = juce::jmin (2, flacChannels (flac));
    if (channels < 1)
        return false;
    return writeAs (juce::WavAudioFormat(), flac, wav, channels);
}

} // namespace ln::cloud
