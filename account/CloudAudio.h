#pragma once

#include <juce_core/juce_core.h>

namespace ln::cloud
{

// A take's WAV as the cloud keeps it: FLAC, 24-bit, the WAV's rate and channels (at most two), read
// as its bytes come, whatever its header claims, and written a block at a time. False when the WAV
// cannot be read as audio or the FLAC not written.
bool encodeTakeAsFlac (const juce::File& wav, const juce::File& flac);

// A FLAC from the cloud as a take's WAV: 24-bit, the FLAC's rate and channels (at most two), read
// as its frames come, whatever its header claims, and written to wav a block at a time. False when
// the bytes are not such audio or the WAV could not be written; wav may then hold part of it.
bool decodeFlacAsTake (const juce::File& flac, const juce::File& wav);

} // namespace ln::cloud
