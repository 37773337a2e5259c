/*
 * Synthesises two test signals at 48 kHz, one like speech and one like a small band, and serves
 * them sample by sample as endless loops. Each is computed whole on first use and kept, so later
 * calls are only a table lookup. The random generators have fixed seeds, so a run repeats the same
 * signals.
 */
#include "devstack/producer/SessionSignals.h"

#include <cmath>
#include <random>
#include <vector>

namespace devstack
{

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

std::vector<float> makeSpeech()
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    std::vector<float> out ((size_t) (30.0 * rate), 0.0f);
    for (size_t at = 0; at < out.size();)
    {
        // Between 120 and 270 ms, that is 5760 to 12960 samples; the pause after it is 60 ms, or
        // 350 ms about one time in five.
        const auto syllable = (size_t) ((0.12 + 0.15 * uniform (random)) * rate);
        const auto pause = (size_t) ((uniform (random) < 0.2f ? 0.35 : 0.06) * rate);
        const auto pitch = 110.0 + 120.0 * uniform (random), glide = 40.0 * (uniform (random) - 0.5);
        double phase = 0.0;
        for (size_t i = 0; i < syllable && at < out.size(); ++i, ++at)
        {
            const auto through = (double) i / (double) syllable;
            const auto hz = pitch + glide * through;
            // The phase is summed step by step because the pitch glides; multiplying the current
            // pitch by the time would bend the tone.
            phase += 2.0 * pi * hz / rate;
            double voiced = 0.0;
            // Harmonics stop below 3500 Hz, so a 110 Hz pitch gets 31. The k * k offset spreads
            // their phases so that their peaks don't pile up.
            for (int k = 1; k * hz < 3500.0; ++k)
                voiced += std::sin (k * phase + k * k) / k;
            out[at] = (float) (0.3 * std::sin (pi * through) * (0.25 * voiced + 0.15 * (uniform (random) - 0.5)));
        }
        // The buffer is already zero, so skipping ahead leaves silence; running past the end just
        // stops the outer loop.
        at += pause;
    }
    return out;
}

// Two seconds a bar, a chord a bar, a pluck every eighth note.
std::vector<float> makeBand()
{
    const double chords[4][3] = { { 146.83, 174.61, 220.00 }, { 116.54, 146.83, 174.61 },
                                  { 174.61, 220.00, 261.63 }, { 130.81, 196.00, 261.63 } };
    std::mt19937 random (12);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> out ((size_t) (8.0 * rate), 0.0f);
    float lastNoise = 0.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = (double) i / rate;
        // Four bars of 2 s fill the 8 s buffer exactly, so the loop returns to the first chord on
        // a bar line.
        const auto& chord = chords[(int) (t / 2.0) % 4];
        const auto sinceEighth = std::fmod (t, 0.25), sinceQuarter = std::fmod (t, 0.5);
        double tones = 0.0;
        for (const auto root : chord)
            for (int k = 1; k * root < 4000.0; ++k)
                tones += std::sin (2.0 * pi * k * root * t) / k;
        const auto bass = std::sin (2.0 * pi * chord[0] / 2.0 * t) + 0.5 * std::sin (2.0 * pi * chord[0] * t);
        const auto white = noise (random);
        const auto hiss = white - lastNoise;   // the high half of white noise
        lastNoise = white;
        const bool offBeat = std::fmod (t, 0.5) >= 0.25;
        out[i] = (float) (0.05 * tones * std::exp (-sinceEighth / 0.12) + 0.12 * bass * std::exp (-sinceQuarter / 0.3)
                          + (offBeat ? 0.06 * hiss * std::exp (-sinceEighth / 0.02) : 0.0));
    }
    return out;
}

// Needs a sample number of zero or more, as a negative remainder would index far outside the
// buffer. For the 30 s signal, sample 1440000 reads index 0 again.
float looped (const std::vector<float>& signal, std::int64_t sample)
{
    return signal[(size_t) (sample % (std::int64_t) signal.size())];
}
} // namespace

float speechAt (std::int64_t sample)
{
    static const auto speech = makeSpeech();
    return looped (speech, sample);
}

float bandAt (std::int64_t sample)
{
    static const auto band = makeBand();
    return looped (band, sample);
}

} // namespace devstack
