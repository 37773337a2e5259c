/*
 * Computes the beat's stereo samples for any timeline position, keeping no play position of its
 * own. An empty recording selects the synthesized click and a filled one the loop, which is why
 * fromWav refuses audio that comes to zero samples after conversion. Recordings are brought to the
 * timeline rate once, on loading, so that rendering can copy samples by index. Tempo converts
 * between samples, quarter notes and bars.
 */
#include "devstack/producer/BeatSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace devstack
{

namespace
{
    constexpr double clickSeconds = 0.03;

    // A short decaying tone; the downbeat's is higher and louder, so a bar's start can be heard.
    float clickSample (double secondsIntoBeat, bool downbeat)
    {
        if (secondsIntoBeat >= clickSeconds)
            return 0.0f;
        const auto frequency = downbeat ? 1760.0 : 880.0;
        const auto level = downbeat ? 0.8 : 0.4;
        // The decay constant is a fifth of the click, 6 ms, so the tone has fallen to about 0.7 %
        // of its level when it is cut off.
        const auto envelope = std::exp (-secondsIntoBeat / (clickSeconds / 5.0));
        return (float) (level * envelope * std::sin (juce::MathConstants<double>::twoPi * frequency * secondsIntoBeat));
    }

    juce::AudioBuffer<float> toTimelineRate (const juce::AudioBuffer<float>& audio, double rate)
    {
        if (rate == timelineRate)
            return audio;
        // Source samples per timeline sample: at 96 kHz the ratio is 2 and 96000 samples become
        // 48000. Rounding down can leave none of a very short file.
        const auto ratio = rate / timelineRate;
        juce::AudioBuffer<float> converted (2, (int) std::floor (audio.getNumSamples() / ratio));
        for (int channel = 0; channel < 2; ++channel)
        {
            juce::LagrangeInterpolator interpolator;
            interpolator.process (ratio, audio.getReadPointer (channel), converted.getWritePointer (channel),
                                  converted.getNumSamples(), audio.getNumSamples(), 0);
        }
        return converted;
    }
} // namespace

int32_t Tempo::barAt (int64_t sample) const
{
    // The small addition keeps a quotient that floating-point error left just under a whole number
    // in the bar it stands for: 1.9999999 gives bar 2. Bars count from 0, and samples before 0
    // give negative bars.
    return (int32_t) std::floor (ppqAt (sample) / quarterNotesPerBar() + 0.000001);
}

int64_t Tempo::sampleAtPpq (double ppq) const
{
    // At 120 bpm, 4 quarter notes are 4 * 48000 * 60 / 120 = 96000 samples.
    return std::llround (ppq * timelineRate * 60.0 / bpm);
}

std::optional<Tempo> parseMetre (const juce::String& text, double bpm)
{
    Tempo tempo;
    tempo.bpm = bpm;
    // A part that is missing or not a number reads as 0, so "4" alone fails the range check
    // through its denominator.
    tempo.numerator = text.upToFirstOccurrenceOf ("/", false, false).getIntValue();
    tempo.denominator = text.fromFirstOccurrenceOf ("/", false, false).getIntValue();
    const auto inRange = [] (int value) { return value >= 1 && value <= 64; };
    // The tempo test is written as a negated range so that NaN fails it too.
    if (! inRange (tempo.numerator) || ! inRange (tempo.denominator) || ! (bpm > 0.0 && bpm < 1000.0))
        return std::nullopt;
    return tempo;
}

BeatSource BeatSource::clickTrack() { return {}; }

std::optional<BeatSource> BeatSource::fromWav (const juce::File& file)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    // The limit is 1800 seconds at the file's own rate; at usual rates this also keeps the length
    // within the int used below.
    if (reader == nullptr || reader->lengthInSamples < 1 || reader->sampleRate <= 0.0
        || reader->lengthInSamples > (juce::int64) (reader->sampleRate * 1800.0))
        return std::nullopt;

    // A mono file fills both channels, as the reader does when asked for two.
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    BeatSource source;
    source.recording = toTimelineRate (audio, reader->sampleRate);
    if (source.recording.getNumSamples() < 1)
        return std::nullopt;
    return source;
}

void BeatSource::render (int64_t position, const Tempo& tempo, juce::AudioBuffer<float>& out) const
{
    if (recording.getNumSamples() == 0)
        renderClicks (position, tempo, out);
    else
        renderLoop (position, out);
}

void BeatSource::renderClicks (int64_t position, const Tempo& tempo, juce::AudioBuffer<float>& out) const
{
    // A click falls on each note of the denominator, while bpm counts quarter notes: 6/8 at 120
    // bpm gives 24000 * 4 / 8 = 12000 samples between clicks.
    const auto beatSamples = timelineRate * 60.0 / tempo.bpm * 4.0 / tempo.denominator;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto sample = (double) (position + i);
        const auto beat = std::floor (sample / beatSamples);
        const auto downbeat = std::fmod (beat, (double) tempo.numerator) == 0.0;
        // Before the timeline's start there is silence.
        const auto value = sample < 0.0 ? 0.0f : clickSample ((sample - beat * beatSamples) / timelineRate, downbeat);
        out.setSample (0, i, value);
        out.setSample (1, i, value);
    }
}

void BeatSource::renderLoop (int64_t position, juce::AudioBuffer<float>& out) const
{
    const auto length = (int64_t) recording.getNumSamples();
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        // In C++ the remainder of a negative number is negative, so the length is added and the
        // remainder taken again: position -1 in a loop of 100 samples reads sample 99.
        const auto at = (int) (((position + i) % length + length) % length);
        out.setSample (0, i, recording.getSample (0, at));
        out.setSample (1, i, recording.getSample (1, at));
    }
}

} // namespace devstack
