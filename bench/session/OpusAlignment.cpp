// How far an Opus beat's take sits from the producer's timeline, found by cross-correlation: the
// simulated producer's click track is encoded and decoded here exactly as the producer streams it
// and the program decodes it (a stream started at sample 0, 20 ms packets, the encoder's lookahead
// dropped), and each beat of the take is matched against that decoded beat at the same position.
// Usage: opus-alignment TAKE_RAW_FLOAT FIRST_SAMPLE BPM [BITRATE]
//   TAKE_RAW_FLOAT is the take's one channel at 48 kHz; FIRST_SAMPLE its place on the timeline.
// Prints "N beats, lowest peak correlation C, worst lag L (sub-sample S)" and the metric; a lag > 0
// means the take is late.
#include "bench/Metric.h"
#include "devstack/producer/BeatSource.h"
#include "devstack/producer/OpusFrameEncoder.h"
#include "tests/e2e/RawFloats.h"
#include "tests/support/OpusBeatSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int frameLength = 960;       // the producer's 20 ms packets
constexpr int maxLag = 480;            // 10 ms either way
constexpr int windowBefore = 240;      // the part of a beat compared: 5 ms before it ...
constexpr int windowAfter = 2160;      // ... to 45 ms after, the whole click and its ringing

// The left channel the program plays for the first `length` samples of the timeline.
std::vector<float> decodedClickTrack (int64_t length, const devstack::Tempo& tempo, int bitrate)
{
    const auto source = devstack::BeatSource::clickTrack();
    devstack::OpusFrameEncoder encoder (bitrate);
    const auto skip = encoder.lookahead();
    juce::AudioBuffer<float> frame (2, frameLength);
    std::vector<juce::MemoryBlock> packets;
    for (int64_t position = 0; position < length + skip; position += frameLength)
    {
        source.render (position, tempo, frame);
        packets.push_back (encoder.encode (frame, 0, frameLength));
    }
    auto decoded = std::move (ln::test::referenceDecode (packets)[0]);
    decoded.erase (decoded.begin(), decoded.begin() + juce::jmin ((std::ptrdiff_t) skip, (std::ptrdiff_t) decoded.size()));
    return decoded;
}

struct Match
{
    int lag = 0;
    double correlation = 0.0, subSampleLag = 0.0;
};

// The lag at which the take's stretch [at - windowBefore, at + windowAfter) best matches the reference's.
Match bestMatch (const std::vector<float>& take, int64_t takeAt, const std::vector<float>& reference, int64_t referenceAt)
{
    double referenceEnergy = 0.0;
    for (int64_t i = -windowBefore; i < windowAfter; ++i)
        referenceEnergy += (double) reference[(size_t) (referenceAt + i)] * reference[(size_t) (referenceAt + i)];

    std::vector<double> scores;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double product = 0.0, takeEnergy = 0.0;
        for (int64_t i = -windowBefore; i < windowAfter; ++i)
        {
            const double t = take[(size_t) (takeAt + lag + i)];
            product += t * reference[(size_t) (referenceAt + i)];
            takeEnergy += t * t;
        }
        scores.push_back (takeEnergy > 0.0 && referenceEnergy > 0.0 ? product / std::sqrt (takeEnergy * referenceEnergy) : 0.0);
    }
    const auto best = (size_t) (std::max_element (scores.begin(), scores.end()) - scores.begin());
    Match match { (int) best - maxLag, scores[best], (double) best - maxLag };
    if (best > 0 && best + 1 < scores.size())
    {
        // The peak of the parabola through the best score and its neighbours.
        const auto a = scores[best - 1], b = scores[best], c = scores[best + 1];
        if (const auto curve = a - 2.0 * b + c; curve < 0.0)
            match.subSampleLag += 0.5 * (a - c) / curve;
    }
    return match;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: opus-alignment TAKE_RAW_FLOAT FIRST_SAMPLE BPM [BITRATE]\n");
        return 2;
    }
    const auto take = readRawFloats (argv[1]);
    const int64_t first = std::atoll (argv[2]);
    devstack::Tempo tempo;
    tempo.bpm = std::atof (argv[3]);
    const int bitrate = argc > 4 ? std::atoi (argv[4]) : 128000;
    if (take.empty() || first < 0 || ! (tempo.bpm > 0.0))
    {
        std::fprintf (stderr, "opus-alignment: nothing to measure\n");
        return 2;
    }

    const auto length = first + (int64_t) take.size() + maxLag;
    const auto reference = decodedClickTrack (length, tempo, bitrate);
    if ((int64_t) reference.size() < length)
    {
        std::fprintf (stderr, "opus-alignment: the beat could not be decoded\n");
        return 1;
    }
    int beats = 0, worst = 0;
    double lowest = 1.0, worstSubSample = 0.0;
    for (int64_t beat = 0;; ++beat)
    {
        const auto at = tempo.sampleAtPpq ((double) beat);
        const auto takeAt = at - first;
        if (takeAt - windowBefore - maxLag < 0)
            continue;
        if (takeAt + windowAfter + maxLag > (int64_t) take.size())
            break;
        const auto match = bestMatch (take, takeAt, reference, at);
        ++beats;
        lowest = std::min (lowest, match.correlation);
        if (std::abs (match.lag) >= std::abs (worst))
            worst = match.lag;
        if (std::abs (match.subSampleLag) >= std::abs (worstSubSample))
            worstSubSample = match.subSampleLag;
    }
    if (beats < 8)
    {
        std::fprintf (stderr, "opus-alignment: only %d whole beats in the take\n", beats);
        return 1;
    }
    std::printf ("%d beats, lowest peak correlation %.4f, worst lag %d (sub-sample %.2f)\n",
                 beats, lowest, worst, worstSubSample);
    return ln::bench::printMetric ({ "take.opus_alignment.max_abs_offset_samples", (double) std::abs (worst), "samples", 0,
                                     (double) maxLag })
               ? 0 : 1;
}
