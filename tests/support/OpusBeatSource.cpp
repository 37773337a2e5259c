#include "tests/support/OpusBeatSource.h"

#include "engine/BeatMessage.h"

#include <opus.h>

#include <cmath>

namespace ln::test
{

std::array<std::vector<float>, 2> referenceDecode (const std::vector<juce::MemoryBlock>& packets)
{
    int error = 0;
    auto* decoder = opus_decoder_create (48000, 2, &error);
    std::array<std::vector<float>, 2> decoded;
    std::vector<float> frame (5760 * 2);
    for (const auto& packet : packets)
    {
        const auto n = opus_decode_float (decoder, static_cast<const unsigned char*> (packet.getData()),
                                          (opus_int32) packet.getSize(), frame.data(), 5760, 0);
        for (int i = 0; i < n; ++i)
            for (size_t channel = 0; channel < 2; ++channel)
                decoded[channel].push_back (frame[(size_t) i * 2 + channel]);
    }
    opus_decoder_destroy (decoder);
    return decoded;
}

juce::AudioBuffer<float> stereoTone (int length, double frequency, float level)
{
    juce::AudioBuffer<float> tone (2, length);
    const auto step = juce::MathConstants<double>::twoPi * frequency / 48000.0;
    for (int i = 0; i < length; ++i)
    {
        tone.setSample (0, i, level * (float) std::sin (step * i));
        tone.setSample (1, i, level * (float) std::cos (step * i));
    }
    return tone;
}

Piece beatTransport (int64_t startSample, double streamRate)
{
    Piece transport;
    transport.startSample = startSample;
    transport.startPpq = (double) startSample * 120.0 / (streamRate * 60.0);
    transport.bar = (int) std::floor (transport.startPpq / 4.0);
    transport.sampleRate = streamRate;
    return transport;
}

std::vector<juce::MemoryBlock> opusBeatMessages (const juce::AudioBuffer<float>& audio, double streamRate,
                                                 bool endFlagOnLast)
{
    constexpr int frameLength = 960;
    const auto stretchLength = (int) std::lround (streamRate * 0.02);
    const auto count = (audio.getNumSamples() + frameLength - 1) / frameLength;

    devstack::OpusFrameEncoder encoder (128000);
    std::vector<juce::MemoryBlock> messages;
    messages.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        uint8_t flags = 0;
        if (i == 0)
            flags |= OpusBeatMessage::startFlag;
        if (endFlagOnLast && i == count - 1)
            flags |= OpusBeatMessage::endFlag;
        messages.push_back (writeOpusBeatMessage (beatTransport ((int64_t) i * stretchLength, streamRate),
                                                  stretchLength, flags, (int16_t) encoder.lookahead(),
                                                  { encoder.encode (audio, i * frameLength, frameLength) }));
    }
    return messages;
}

} // namespace ln::test
