#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Beat files and LNM1 containers whose headers claim far more than their bytes hold, as a hostile web
// service or producer would send them; shared by the stored beat's tests and its memory benchmark.

namespace ln::test
{

// A WAV header for 16-bit PCM (32-bit float when bits is 32) claiming claimedBytes of data, followed
// by `held` bytes of silence.
juce::MemoryBlock wavHeader (int channels, int bits, int rate, uint32_t claimedBytes, int held = 0);

// The WAV file with one more chunk after the others, claiming a length it does not hold.
juce::MemoryBlock withChunk (juce::MemoryBlock wav, const char* type, uint32_t claimedLength);

// The FLAC stream with its stream information claiming another length.
juce::MemoryBlock withClaimedFlacLength (juce::MemoryBlock flac, int64_t claimedLength);

// 12 RSPF messages of 102 bytes in 1,280 bytes: each declares 8 channels of 240 s at 48 kHz, and its
// FLAC stream is the stream information alone, claiming as much.
juce::MemoryBlock amplifyingFlacContainer();

// RSPO messages of 65 bytes that each declare 240 s: a stream that starts and ends in one message
// without packets is all silence the decoder fills in.
std::vector<juce::MemoryBlock> silentOpusStretches (int count);

} // namespace ln::test
