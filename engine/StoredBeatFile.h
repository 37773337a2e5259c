#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace ln
{

// One second of a beat file (the last one shorter), in two channels at the file's rate, with the
// offset of its first sample. The sink returns false to stop the reading.
using BeatFileSink = std::function<bool (juce::AudioBuffer<float>&& stretch, int64_t offset, double sampleRate)>;

// Reads a beat given as a WAV or FLAC file as its bytes come: a WAV only as far as its bytes go, a
// FLAC only as far as its frames go, whatever either header claims, so the file costs no more memory
// than a second of it at a time. A mono file fills both channels from its one. False when the file is
// neither, is unreadable, changes rate or channel count, holds a sample that is not finite, or the
// sink stopped it.
bool readBeatFile (std::unique_ptr<juce::InputStream> file, const BeatFileSink& sink);

} // namespace ln
