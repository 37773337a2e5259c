#include "tests/support/OpusBeatSource.h"

#include "engine/BeatMessage.h"

#include <opus.h>

#include <cmath>

namespace ln::test
{

void OpusPacketMaker::Deleter::operator() (OpusEncoder* e) const noexcept
{
    opus_encoder_destroy (e);
}

OpusPacketMaker::OpusPacketMaker (int bitrate) : interleaved (2 * 2880)
{
    int error = OPUS_OK;
    encoder.reset (opus_encoder_create (48000, 2, OPUS_APPLICATION_AUDIO, &error));
    jassert (error == OPUS_OK);
    opus_encoder_ctl (encoder.get(), OPUS_SET_BITRATE (bitrate));
}

OpusPacketMaker::~OpusPacketMaker() = default;

juce::MemoryBlock OpusPacketMaker::encode (const juce::AudioBuffer<float>& audio, int start, int frameLength)
{
    for (int i = 0; i < frameLength; ++i)
        for (int channel = 0; channel < 2; ++channel)
            interleaved[(size_t) (2 * i + channel)] = start + i < audio.getNumSamples()
                                                        ? audio.getSample (channel, start + i) : 0.0f;
    unsigned char packet[1500];
    const auto size = opus_encode_float (encoder.get(), interleaved.data(), frameLength, packet, (int) sizeof packet);
    jassert (size > 0);
    return { packet, (size_t) size };
}

int OpusPacketMaker::lookahead() const
{
    opus_int32 samples = 0;
    opus_encoder_ctl (encoder.get(), OPUS_GET_LOOKAHEAD (&samples));
    return samples;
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

    OpusPacketMaker maker;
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
                                                  stretchLength, flags, (int16_t) maker.lookahead(),
                                                  { maker.encode (audio, i * frameLength, frameLength) }));
    }
    return messages;
}

} // namespace ln::test
