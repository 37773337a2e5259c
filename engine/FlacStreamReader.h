#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ln
{

// Decodes a complete FLAC stream held in memory. The audio grows frame by frame as the stream yields
// it, so a stream claims no more memory than its frames decode to, whatever its header says; it is
// refused at the first frame that goes past mostSamples or carries another channel count.
std::optional<juce::AudioBuffer<float>> readFlacStream (const uint8_t* data, size_t size, int channels,
                                                        int mostSamples);

} // namespace ln
