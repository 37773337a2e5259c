#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace devstack
{

// The producer's timeline runs at 48 kHz, the rate of the Opus beat stream.
constexpr double timelineRate = 48000.0;

struct Tempo
{
    double bpm = 120.0;
    int numerator = 4, denominator = 4;

    double quarterNotesPerBar() const { return numerator * 4.0 / denominator; }
    double ppqAt (int64_t sample) const { return (double) sample * bpm / (timelineRate * 60.0); }
    int32_t barAt (int64_t sample) const;
    int64_t sampleAtPpq (double ppq) const;
    int64_t sampleAtBar (int32_t bar) const { return sampleAtPpq (bar * quarterNotesPerBar()); }
};

// "4/4" and the like; nothing when either part is outside 1 to 64.
std::optional<Tempo> parseMetre (const juce::String& text, double bpm);

// The beat's audio at any position of the timeline, 48 kHz stereo: a click track with an accented
// downbeat, or a WAV file played in a loop.
class BeatSource
{
public:
    static BeatSource clickTrack();
    // Nothing when the file cannot be read or holds no audio; other rates are converted to 48 kHz.
    static std::optional<BeatSource> fromWav (const juce::File& file);

    void render (int64_t position, const Tempo& tempo, juce::AudioBuffer<float>& out) const;

private:
    BeatSource() = default;
    void renderClicks (int64_t position, const Tempo& tempo, juce::AudioBuffer<float>& out) const;
    void renderLoop (int64_t position, juce::AudioBuffer<float>& out) const;

    juce::AudioBuffer<float> recording;   // empty for the click track
};

} // namespace devstack
