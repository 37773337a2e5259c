/*
 * Pulls FLAC bytes from a JUCE stream through libFLAC and hands the audio on as float frames.
 * libFLAC works by calling back: one function supplies bytes, one scales a decoded frame and
 * passes it to the sink, one records errors. They share a single Decoding through the context
 * pointer, and its refused flag decides the result together with libFLAC's own status. The
 * in-memory reader is built on top as a sink that gathers frames per channel and enforces the
 * channel count and the length limit.
 */
#include "engine/FlacStreamReader.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace ln
{
namespace
{
// Lives on the stack of decodeFlacFrames for one decoding. Once refused is set nothing clears it,
// so one bad frame fails the whole stream.
struct Decoding
{
    juce::InputStream& in;
    const FlacFrameSink& sink;
    juce::AudioBuffer<float> frame;
    bool refused = false;
};

FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* context)
{
    auto& d = *static_cast<Decoding*> (context);
    // libFLAC asks in size_t but the stream reads an int, so the request is capped. A negative
    // result counts as zero bytes, so a failed read ends the stream like a normal end.
    const auto count = d.in.read (buffer, (int) std::min<size_t> (*bytes, INT_MAX));
    *bytes = (size_t) std::max (0, count);
    return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus writeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const samples[], void* context)
{
    auto& d = *static_cast<Decoding*> (context);
    const auto length = (int) frame->header.blocksize;
    const auto channels = (int) frame->header.channels;
    const auto bits = (int) frame->header.bits_per_sample;
    // A stream already found damaged is refused whole, so decoding it further is wasted.
    if (d.refused || bits < 4 || bits > 32)
    {
        d.refused = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    // The scale a fixed-point reader gives samples shifted to the top of 32 bits.
    const auto scale = 1.0f / (float) 0x7fffffff;
    // The last argument lets a frame that needs no more room reuse the memory. The next frame
    // overwrites it, so a sink must copy what it wants to keep.
    d.frame.setSize (channels, length, false, false, true);
    for (int channel = 0; channel < channels; ++channel)
    {
        auto* out = d.frame.getWritePointer (channel);
        // Shifting as unsigned keeps negative samples well defined and brings the sign bit to the
        // top. At 16 bits, 16384 becomes 0x40000000 and comes out as 0.5, and -32768 comes out as
        // -1.0.
        for (int i = 0; i < length; ++i)
            out[i] = (float) (int32_t) ((uint32_t) samples[channel][i] << (32 - bits)) * scale;
    }
    if (d.sink (d.frame, (int) frame->header.sample_rate))
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    d.refused = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context)
{
    static_cast<Decoding*> (context)->refused = true;
}

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete (decoder); }
};
} // namespace

bool decodeFlacFrames (juce::InputStream& in, const FlacFrameSink& sink)
{
    Decoding d { in, sink, {} };
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream (decoder.get(), readBytes, nullptr, nullptr, nullptr, nullptr, writeFrame,
                                             nullptr, noteError, &d)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;

    const auto finished = FLAC__stream_decoder_process_until_end_of_stream (decoder.get()) != 0;
    // libFLAC can find its way again after a damaged frame and finish normally, so its status
    // alone would let a stream with a hole through.
    return finished && ! d.refused;
}

std::optional<juce::AudioBuffer<float>> readFlacStream (const uint8_t* data, size_t size, int channels, int mostSamples)
{
    // At least one channel is needed because audio[0] below gives the length gathered so far.
    if (channels < 1 || mostSamples < 0)
        return std::nullopt;

    std::vector<std::vector<float>> audio ((size_t) channels);
    const auto keep = [&audio, channels, mostSamples] (const juce::AudioBuffer<float>& frame, int)
    {
        const auto length = (size_t) frame.getNumSamples();
        // Checked before anything is added, so the channels stay equally long. With mostSamples
        // 10000 and frames of 4096, the third frame would reach 12288 and ends the decoding.
        if (frame.getNumChannels() != channels || audio[0].size() + length > (size_t) mostSamples)
            return false;
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* samples = frame.getReadPointer (channel);
            audio[(size_t) channel].insert (audio[(size_t) channel].end(), samples, samples + length);
        }
        return true;
    };
    juce::MemoryInputStream in (data, size, false);
    if (! decodeFlacFrames (in, keep))
        return std::nullopt;

    juce::AudioBuffer<float> decoded (channels, (int) audio[0].size());
    for (int channel = 0; channel < channels; ++channel)
        std::copy (audio[(size_t) channel].begin(), audio[(size_t) channel].end(), decoded.getWritePointer (channel));
    return decoded;
}

} // namespace ln
