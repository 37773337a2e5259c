#include "engine/FlacStreamReader.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace ln
{
namespace
{
struct Decoding
{
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    int channels;
    size_t mostSamples;
    std::vector<std::vector<float>> audio;
    bool refused = false;
};

FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* context)
{
    auto& d = *static_cast<Decoding*> (context);
    const auto count = std::min (*bytes, d.size - d.position);
    std::memcpy (buffer, d.data + d.position, count);
    d.position += count;
    *bytes = count;
    return count == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus writeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const samples[], void* context)
{
    auto& d = *static_cast<Decoding*> (context);
    const auto length = (size_t) frame->header.blocksize;
    const auto bits = (int) frame->header.bits_per_sample;
    if ((int) frame->header.channels != d.channels || bits < 4 || bits > 32 || d.audio[0].size() + length > d.mostSamples)
    {
        d.refused = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    // The scale a fixed-point reader gives samples shifted to the top of 32 bits.
    const auto scale = 1.0f / (float) 0x7fffffff;
    for (int channel = 0; channel < d.channels; ++channel)
        for (size_t i = 0; i < length; ++i)
            d.audio[(size_t) channel].push_back ((float) (int32_t) ((uint32_t) samples[channel][i] << (32 - bits)) * scale);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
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

std::optional<juce::AudioBuffer<float>> readFlacStream (const uint8_t* data, size_t size, int channels, int mostSamples)
{
    if (channels < 1 || mostSamples < 0)
        return std::nullopt;

    Decoding d { data, size, 0, channels, (size_t) mostSamples, std::vector<std::vector<float>> ((size_t) channels) };
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream (decoder.get(), readBytes, nullptr, nullptr, nullptr, nullptr, writeFrame,
                                             nullptr, noteError, &d)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return std::nullopt;

    const auto finished = FLAC__stream_decoder_process_until_end_of_stream (decoder.get()) != 0;
    if (! finished || d.refused)
        return std::nullopt;

    juce::AudioBuffer<float> audio (channels, (int) d.audio[0].size());
    for (int channel = 0; channel < channels; ++channel)
        std::copy (d.audio[(size_t) channel].begin(), d.audio[(size_t) channel].end(), audio.getWritePointer (channel));
    return audio;
}

} // namespace ln
