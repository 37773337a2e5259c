#include "engine/StoredBeatFile.h"

#include "engine/FlacStreamReader.h"
#include "engine/Piece.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <optional>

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

    // Whether every chunk but the audio lies inside the file. JUCE's WAV reader allocates several kinds
    // of chunk by the length they claim, so four bytes of length could otherwise ask for gigabytes.
    bool chunksFitTheFile (juce::InputStream& file)
    {
        const auto total = file.getTotalLength();
        for (int64_t position = 12; position + 8 <= total;)   // after "RIFF", its size and "WAVE"
        {
            file.setPosition (position);
            const auto isAudio = file.readInt() == chunkName ("data");
            const auto length = (int64_t) (uint32_t) file.readInt();
            position += 8 + length + (length & 1);
            if (position > total)
                return isAudio;   // a claimed length is read only as far as the bytes go
        }
        return true;
    }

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
    if (! chunksFitTheFile (*file) || ! file->setPosition (0))
        return false;

    const auto fileBytes = file->getTotalLength();
    std::unique_ptr<juce::AudioFormatReader> wav (juce::WavAudioFormat().createReaderFor (file.release(), true));
    // A WAV may wrap another codec, whose reader would answer here; a beat is plain WAV.
    return wav != nullptr && wav->getFormatName() == juce::WavAudioFormat().getFormatName()
        && readWav (*wav, fileBytes, sink);
}

} // namespace ln
