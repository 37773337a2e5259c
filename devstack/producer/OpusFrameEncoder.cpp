/*
 * Turns stereo float audio into Opus packets with one libopus encoder. Its state carries over from
 * packet to packet, so frames have to come in stream order, with reset before a new stream. The
 * interleaving buffer is reused by each call, so calls must not overlap.
 */
#include "devstack/producer/OpusFrameEncoder.h"

#include <opus.h>

#include <stdexcept>
#include <string>

namespace devstack
{

namespace
{
    // 60 ms at 48 kHz, the longest frame encode accepts; the constructor sizes the interleaving
    // buffer by it.
    constexpr int largestFrame = 2880;
    constexpr int largestPacket = 1500;
}

void OpusFrameEncoder::Deleter::operator() (OpusEncoder* e) const noexcept { opus_encoder_destroy (e); }

OpusFrameEncoder::OpusFrameEncoder (int bitrate) : interleaved (2 * largestFrame)
{
    int error = OPUS_OK;
    encoder.reset (opus_encoder_create (48000, 2, OPUS_APPLICATION_AUDIO, &error));
    if (error != OPUS_OK)
        throw std::runtime_error (std::string ("the Opus encoder: ") + opus_strerror (error));
    opus_encoder_ctl (encoder.get(), OPUS_SET_BITRATE (bitrate));
}

OpusFrameEncoder::~OpusFrameEncoder() = default;

juce::MemoryBlock OpusFrameEncoder::encode (const juce::AudioBuffer<float>& audio, int start, int frameLength)
{
    // Protects the interleaving buffer. A length within the range that is no Opus frame size is
    // refused by libopus and also ends as an empty block.
    if (frameLength < 1 || frameLength > largestFrame)
        return {};
    // Left and right alternate: sample i goes to 2 * i and 2 * i + 1. The audio needs two channels
    // and start must not be negative.
    for (int i = 0; i < frameLength; ++i)
        for (int channel = 0; channel < 2; ++channel)
            interleaved[(size_t) (2 * i + channel)] = start + i < audio.getNumSamples()
                                                        ? audio.getSample (channel, start + i) : 0.0f;
    unsigned char packet[largestPacket];
    const auto size = opus_encode_float (encoder.get(), interleaved.data(), frameLength, packet, largestPacket);
    // A negative result is a libopus error code, not a size.
    return size > 0 ? juce::MemoryBlock (packet, (size_t) size) : juce::MemoryBlock();
}

void OpusFrameEncoder::reset() { opus_encoder_ctl (encoder.get(), OPUS_RESET_STATE); }

int OpusFrameEncoder::lookahead() const
{
    opus_int32 samples = 0;
    opus_encoder_ctl (encoder.get(), OPUS_GET_LOOKAHEAD (&samples));
    return samples;
}

} // namespace devstack
