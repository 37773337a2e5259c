#pragma once

#include "engine/Piece.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

struct OpusEncoder;

namespace ln::test
{

// Opus packets made by libopus's own encoder, 48 kHz stereo, as the producer's plug-in makes them.
class OpusPacketMaker
{
public:
    explicit OpusPacketMaker (int bitrate = 128000);
    ~OpusPacketMaker();

    // One packet of frameLength samples (120, 240, 480, 960, 1920 or 2880) from the audio at start.
    juce::MemoryBlock encode (const juce::AudioBuffer<float>& audio, int start, int frameLength);

    // The encoder's lookahead, which a stream announces as its preSkip.
    int lookahead() const;

private:
    struct Deleter
    {
        void operator() (OpusEncoder* encoder) const noexcept;
    };
    std::unique_ptr<OpusEncoder, Deleter> encoder;
    std::vector<float> interleaved;
};

// A stereo sine at 48 kHz, the two channels a quarter period apart.
juce::AudioBuffer<float> stereoTone (int length, double frequency, float level = 0.5f);

// Transport at 120 bpm in 4/4 for a stream at this rate, at startSample.
Piece beatTransport (int64_t startSample, double streamRate);

// The audio as a stream of 20 ms RSPO messages stamped at streamRate: the first one starts the stream
// with the encoder's lookahead as preSkip; the last one ends it when told to.
std::vector<juce::MemoryBlock> opusBeatMessages (const juce::AudioBuffer<float>& audio, double streamRate,
                                                 bool endFlagOnLast);

} // namespace ln::test
