#include "engine/StoredBeatFile.h"

#include "engine/FlacStreamReader.h"
#include "engine/Piece.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace ln
{

namespace
{
    constexpr int stretchChannels = 2;
    // As many as a beat message carries. JUCE's WAV reader also never moves on through frames wider than
    // its 5760-byte scratch, so wider files would hang it.
    constexpr unsigned int mostChannels = 8;

    bool acceptedRate (double sampleRate) noexcept
    {
        return sampleRate >= 8000.0 && sampleRate <= 384000.0;
    }

    int32_t chunkName (const char* name) noexcept
    {
        return (int32_t) juce::ByteOrder::littleEndianInt (name);
    }

    bool isWav (int32_t magic) noexcept
    {
        return magic == chunkName ("RIFF") || magic == chunkName ("RF64");
    }

    // JUCE's WAV reader hands the text of these chunks to its XML parser, which reads past the end of
    // ill-formed text; a beat needs none of their metadata.
    bool isXmlChunk (int32_t name) noexcept { return name == chunkName ("iXML") || name == chunkName ("axml"); }

    // Where each XML chunk's name lies; nothing when a chunk but the audio runs past the file's end.
    // JUCE's WAV reader allocates several kinds of chunk by the length they claim, so four bytes of
    // length could otherwise ask for gigabytes.
    std::optional<std::vector<int64_t>> xmlChunksOfAFittingFile (juce::InputStream& file)
    {
        std::vector<int64_t> xmlChunks;
        const auto total = file.getTotalLength();
        for (int64_t position = 12; position + 8 <= total;)   // after "RIFF", its size and "WAVE"
        {
            file.setPosition (position);
            const auto name = file.readInt();
            const auto length = (int64_t) (uint32_t) file.readInt();
            if (isXmlChunk (name))
                xmlChunks.push_back (position);
            position += 8 + length + (length & 1);
            if (position > total)
            {
                // the audio's claimed length is read only as far as the bytes go
                if (name != chunkName ("data"))
                    return std::nullopt;
                break;
            }
        }
        return xmlChunks;
    }

    // The file as JUCE's reader sees it: each XML chunk named "JUNK", which every reader skips.
    class WithoutXmlChunks final : public juce::InputStream
    {
    public:
        WithoutXmlChunks (std::unique_ptr<juce::InputStream> file, std::vector<int64_t> names)
            : source (std::move (file)), xmlNames (std::move (names)) {}

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }

        int read (void* destination, int bytes) override
        {
            const int64_t start = source->getPosition();
            const auto got = source->read (destination, bytes);
            auto* out = static_cast<char*> (destination);
            for (const int64_t name : xmlNames)
                for (auto i = std::max (name, start); i < std::min<int64_t> (name + 4, start + got); ++i)
                    out[i - start] = "JUNK"[i - name];
            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        std::vector<int64_t> xmlNames;
    };

    // The length a WAV file's bytes can hold at most, whatever its header claims: its reader pads a
    // claimed length with silence, so a 44-byte file could otherwise ask for gigabytes. The smallest
    // header holds no audio, so a file of a header alone holds none.
    int64_t heldLength (const juce::AudioFormatReader& reader, int64_t fileBytes)
    {
        constexpr int64_t smallestHeader = 44;
        const auto frameBits = (int64_t) reader.bitsPerSample * reader.numChannels;
        const auto audioBytes = std::max<int64_t> (fileBytes - smallestHeader, 0);
        return frameBits > 0 ? std::min<int64_t> (reader.lengthInSamples, audioBytes * 8 / frameBits) : 0;
    }

    bool readWav (juce::AudioFormatReader& reader, int64_t fileBytes, const BeatFileSink& sink)
    {
        if (! acceptedRate (reader.sampleRate) || reader.numChannels > mostChannels)
            return false;
        const auto length = heldLength (reader, fileBytes);
        const auto stretchLength = (int) reader.sampleRate;
        for (int64_t offset = 0; offset < length; offset += stretchLength)
        {
            juce::AudioBuffer<float> stretch (stretchChannels, (int) std::min<int64_t> (stretchLength, length - offset));
            if (! reader.read (&stretch, 0, stretch.getNumSamples(), offset, true, true) || ! allFinite (stretch)
                || ! sink (std::move (stretch), offset, reader.sampleRate))
                return false;
        }
        return length > 0;
    }

    // Gathers FLAC frames into one-second stretches.
    class FlacStretches
    {
    public:
        explicit FlacStretches (const BeatFileSink& s) : sink (s) {}

        bool addFrame (const juce::AudioBuffer<float>& frame, int rate)
        {
            if (! sampleRate)
                sampleRate = rate;
            if (! channels)
                channels = frame.getNumChannels();
            if (rate != *sampleRate || frame.getNumChannels() != *channels || ! acceptedRate (rate))
                return false;

            for (int done = 0; done < frame.getNumSamples();)
            {
                if (filled == 0)
                    stretch.setSize (stretchChannels, rate);
                const auto count = std::min (frame.getNumSamples() - done, rate - filled);
                for (int channel = 0; channel < stretchChannels; ++channel)
                    stretch.copyFrom (channel, filled, frame, std::min (channel, *channels - 1), done, count);
                filled += count;
                done += count;
                if (filled == rate && ! handOn())
                    return false;
            }
            return true;
        }

        // The last, shorter stretch; false when the file held no audio at all.
        bool finish()
        {
            if (filled > 0)
            {
                stretch.setSize (stretchChannels, filled, true);
                return handOn();
            }
            return offset > 0;
        }

    private:
        bool handOn()
        {
            const auto length = filled;
            filled = 0;
            if (! sink (std::move (stretch), offset, (double) *sampleRate))
                return false;
            offset += length;
            return true;
        }

        const BeatFileSink& sink;
        std::optional<int> sampleRate;
        std::optional<int> channels;
        juce::AudioBuffer<float> stretch;
        int filled = 0;
        int64_t offset = 0;
    };

    bool readFlac (juce::InputStream& file, const BeatFileSink& sink)
    {
        FlacStretches stretches (sink);
        const auto keep = [&stretches] (const juce::AudioBuffer<float>& frame, int rate)
        {
            return stretches.addFrame (frame, rate);
        };
        return decodeFlacFrames (file, keep) && stretches.finish();
    }
}

bool readBeatFile (std::unique_ptr<juce::InputStream> file, const BeatFileSink& sink)
{
    if (file == nullptr)
        return false;
    const auto magic = file->readInt();
    if (! file->setPosition (0))
        return false;
    if (! isWav (magic))
        return readFlac (*file, sink);
    auto xmlChunks = xmlChunksOfAFittingFile (*file);
    if (! xmlChunks || ! file->setPosition (0))
        return false;

    const auto fileBytes = file->getTotalLength();
    std::unique_ptr<juce::AudioFormatReader> wav (juce::WavAudioFormat().createReaderFor (
        new WithoutXmlChunks (std::move (file), std::move (*xmlChunks)), true));
    // A WAV may wrap another codec, whose reader would answer here; a beat is plain WAV.
    return wav != nullptr && wav->getFormatName() == juce::WavAudioFormat().getFormatName()
        && readWav (*wav, fileBytes, sink);
}

} // namespace ln
