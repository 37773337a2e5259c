#pragma once

#include "devstack/producer/OpusFrameEncoder.h"
#include "engine/Piece.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ln::test
{

// What a fresh libopus decoder makes of the packets, channel by channel: the reference the
// program's own decoding is held against.
std::array<std::vector<float>, 2> referenceDecode (const std::vector<juce::MemoryBlock>& packets);

// A stereo sine at 48 kHz, the two channels a quarter period apart.
juce::AudioBuffer<float> stereoTone (int length, double frequency, float level = 0.5f);

// Transport at 120 bpm in 4/4 for a stream at this rate, at startSample.
Piece beatTransport (int64_t startSample, double streamRate);

// The audio as a stream of 20 ms RSPO messages stamped at streamRate: the first one starts the stream
// with the encoder's lookahead as preSkip; the last one ends it when told to.
std::vector<juce::MemoryBlock> opusBeatMessages (const juce::AudioBuffer<float>& audio, double streamRate,
                                                 bool endFlagOnLast);

} // namespace ln::test
