#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace ln
{

// One decoded frame (channels × its block length, as floats) and the rate its header gives. The sink
// returns false to stop the decoding.
using FlacFrameSink = std::function<bool (const juce::AudioBuffer<float>& frame, int sampleRate)>;

// Decodes a FLAC stream frame by frame as its bytes come, holding one frame at a time, so a stream
// costs what its frames hold, whatever its header claims. False when the stream is unreadable, a frame
// is damaged or the sink stopped it.
bool decodeFlacFrames (juce::InputStream& in, const FlacFrameSink& sink);

// Decodes a complete FLAC stream held in memory. The audio grows frame by frame as the stream yields
// it; it is refused at the first frame that goes past mostSamples or carries another channel count.
std::optional<juce::AudioBuffer<float>> readFlacStream (const uint8_t* data, size_t size, int channels,
                                                        int mostSamples);

} // namespace ln
