// Finds the clicks in a recording of the program's output and checks their timing.
// Usage: click-analysis RAW_FLOAT_FILE RATE BPM [--expect-replay | --grid FIRST_SAMPLE] [--slips N]
// Prints one line per click ("click SAMPLE accent|plain"), then a verdict line:
//   "steady N clicks, interval I" when every click follows the last by one beat,
//   "replay after gap at SAMPLE" with --expect-replay when the beat stopped once and came back
//   with the bar before the stop;
//   "on the grid within N samples" with --grid when the recording's first sample sits at
//   FIRST_SAMPLE of the producer's timeline and every click starts within a sample of a beat;
//   exits non-zero otherwise.
// With --slips N an interval may be off a beat by up to N samples without counting as a gap, and with
// --grid a click may be off the beat by as much: a recording or a take made while the server reported
// xruns has its clicks shifted by the cycles missed.
#include "bench/Metric.h"
#include "tests/e2e/RawFloats.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <vector>

namespace
{
struct Click
{
    long sample;
    bool accent;
};

// A click starts where the signal rises over the threshold after at least `quiet` silent samples.
// With leaveOutSounding, a click already sounding when the recording starts (loud within its
// first millisecond) is no click: its onset lies before the recording, so it cannot be timed.
std::vector<Click> findClicks (const std::vector<float>& s, double rate, float threshold, bool leaveOutSounding)
{
    const long quiet = (long) (rate * 0.1);
    const long window = (long) (rate * 0.01);
    const long sounding = leaveOutSounding ? (long) (rate * 0.001) : 0;
    std::vector<Click> clicks;
    long lastLoud = -quiet;
    for (long i = 0; i < (long) s.size(); ++i)
    {
        if (std::abs (s[(size_t) i]) < threshold)
            continue;
        if (i - lastLoud >= quiet && i >= sounding)
        {
            int crossings = 0;
            for (long j = i; j + 1 < (long) s.size() && j < i + window; ++j)
                crossings += (s[(size_t) j] < 0.0f) != (s[(size_t) j + 1] < 0.0f);
            const double frequency = crossings * rate / (2.0 * (double) window);
            clicks.push_back ({ i, frequency > 1300.0 });
        }
        lastLoud = i;
    }
    return clicks;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: click-analysis RAW_FLOAT_FILE RATE BPM [--expect-replay | --grid FIRST_SAMPLE] [--slips N]\n");
        return 2;
    }
    const auto samples = readRawFloats (argv[1]);
    const double rate = std::atof (argv[2]), bpm = std::atof (argv[3]);
    bool expectReplay = false, onGrid = false;
    long firstSample = 0, slips = 0;
    for (int i = 4; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp (argv[i], "--expect-replay") == 0)
            expectReplay = true;
        else if (std::strcmp (argv[i], "--grid") == 0 && hasValue)
            onGrid = true, firstSample = std::atol (argv[++i]);
        else if (std::strcmp (argv[i], "--slips") == 0 && hasValue)
            slips = std::atol (argv[++i]);
        else
            return std::fprintf (stderr, "click-analysis: unknown option %s\n", argv[i]), 2;
    }
    const long beat = std::lround (rate * 60.0 / bpm);
    const long tolerance = 2;

    // On the grid the clicks are timed to the sample: the producer's clicks start with an exact zero
    // (a sine from phase 0) between exact silences, so the first non-zero sample is one after the beat.
    const auto clicks = findClicks (samples, rate, onGrid ? 1.0e-6f : 0.05f, ! onGrid);
    const long firstNonZero = onGrid ? 1 : 0;
    for (const auto& c : clicks)
        std::printf ("click %ld %s\n", c.sample, c.accent ? "accent" : "plain");
    if (clicks.size() < 8)
    {
        std::printf ("too few clicks: %zu\n", clicks.size());
        return 1;
    }

    const long gapTolerance = std::max (slips, tolerance);
    std::vector<size_t> gaps;
    for (size_t i = 1; i < clicks.size(); ++i)
    {
        const long interval = clicks[i].sample - clicks[i - 1].sample;
        if (std::labs (interval - beat) > gapTolerance)
            gaps.push_back (i);
    }
    if (onGrid)
    {
        long worst = 0;
        for (const auto& c : clicks)
        {
            const long position = c.sample - firstNonZero + firstSample;
            const long nearest = (long) std::lround ((double) position / (double) beat) * beat;
            worst = std::max (worst, std::labs (position - nearest));
        }
        std::printf ("on the grid within %ld samples\n", worst);
        const bool truthful = ln::bench::printMetric ({ "take.alignment.max_abs_offset_samples", (double) worst, "samples", 0,
                                                        (double) samples.size() });
        return truthful && worst <= std::max (1L, slips) && gaps.empty() ? 0 : 1;
    }
    if (! expectReplay)
    {
        if (! gaps.empty())
        {
            std::printf ("uneven: click %zu came %ld samples after the one before, a beat is %ld\n", gaps[0],
                         clicks[gaps[0]].sample - clicks[gaps[0] - 1].sample, beat);
            return 1;
        }
        std::printf ("steady %zu clicks, interval %ld\n", clicks.size(), beat);
        return 0;
    }
    if (gaps.size() != 1 || ! clicks[gaps[0]].accent)
    {
        std::printf ("expected one gap followed by a bar's first beat, found %zu gaps\n", gaps.size());
        return 1;
    }
    std::printf ("replay after gap at %ld\n", clicks[gaps[0]].sample);
    return 0;
}
