// A beat whose every beat says which one it is, so that its delay can be read at the program's
// output even across cut-outs and replayed bars: beat K is a short tone at a pitch of its own, one
// of 64, and the file is 64 beats long (16 bars of 4/4 at 120 bpm), played in a loop by the
// simulated producer. The producer sends timeline sample S at PLAY_UNIX_MS + (S - FROM) / 48, so a
// tone heard at the output gives the delay of its beat.
//
//   numbered-beat write FILE
//   numbered-beat delays RAW FIRST_SAMPLE_UNIX_MS PLAY_UNIX_MS FROM_SAMPLE SECONDS [CLOCK]
//     RAW: the program's output as raw floats at 48 kHz whose first sample was heard at
//     FIRST_SAMPLE_UNIX_MS; only its first SECONDS are read. CLOCK: jack-clock-watch's lines; each
//     delay is then less the JACK cycles the server skipped since the beat started, which delay the
//     program's output by as much for good, whatever the network did. Prints one line per tone
//     ("beat K at_ms T delay_ms D skipped_ms S"), then
//     "beats N delay_median_ms M delay_p95_ms P delay_before_breaks_ms E replayed R breaks B
//     unreadable U skipped_ms S"; a break is a tone that does not follow the one before it by one
//     beat, a beat later (a cut-out, or a JACK cycle the recording missed), and E is the median
//     delay up to the first: the path's own, before a replayed bar adds its length for good.
#include "tests/e2e/RawFloats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr int rate = 48000;
constexpr int beatSamples = rate / 2;   // 120 bpm
constexpr int beatsInLoop = 64;
constexpr double toneSeconds = 0.03;

double pitchOf (int beat) { return 600.0 + 80.0 * (beat % beatsInLoop); }

float toneSample (int beat, int i)
{
    const double t = (double) i / rate;
    const double fade = std::min ({ 1.0, t / 0.002, (toneSeconds - t) / 0.002 });
    return (float) (0.5 * fade * std::sin (2.0 * M_PI * pitchOf (beat) * t));
}

void putLittleEndian (std::ofstream& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put ((char) ((value >> (8 * i)) & 0xff));
}

bool writeBeat (const char* path)
{
    const int toneLength = (int) (toneSeconds * rate);
    std::vector<int16_t> samples ((size_t) beatsInLoop * beatSamples, 0);
    for (int beat = 0; beat < beatsInLoop; ++beat)
        for (int i = 0; i < toneLength; ++i)
            samples[(size_t) (beat * beatSamples + i)] = (int16_t) std::lround (toneSample (beat, i) * 32767.0f);

    std::ofstream out (path, std::ios::binary);
    const auto dataBytes = (uint32_t) (samples.size() * 2);
    out.write ("RIFF", 4); putLittleEndian (out, 36 + dataBytes, 4); out.write ("WAVEfmt ", 8);
    putLittleEndian (out, 16, 4); putLittleEndian (out, 1, 2); putLittleEndian (out, 1, 2); putLittleEndian (out, rate, 4); putLittleEndian (out, rate * 2, 4);
    putLittleEndian (out, 2, 2); putLittleEndian (out, 16, 2); out.write ("data", 4); putLittleEndian (out, dataBytes, 4);
    out.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) dataBytes);
    return (bool) out;
}

double goertzelPower (const std::vector<float>& s, long from, long length, double frequency)
{
    const double w = 2.0 * M_PI * frequency / rate, c = 2.0 * std::cos (w);
    double a = 0.0, b = 0.0;
    for (long i = from; i < from + length; ++i)
    {
        const double next = s[(size_t) i] + c * a - b;
        b = a;
        a = next;
    }
    return a * a + b * b - c * a * b;
}

// The beat number (mod 64) of the tone that starts at `onset`, when one pitch stands out.
std::optional<int> readTone (const std::vector<float>& s, long onset)
{
    const long from = onset + rate * 3 / 1000, length = rate * 24 / 1000;
    if (from + length > (long) s.size())
        return std::nullopt;
    std::vector<double> power (beatsInLoop);
    for (int k = 0; k < beatsInLoop; ++k)
        power[(size_t) k] = goertzelPower (s, from, length, pitchOf (k));
    const auto best = std::max_element (power.begin(), power.end());
    const double strongest = *best;
    *best = 0.0;
    if (strongest < 4.0 * *std::max_element (power.begin(), power.end()))
        return std::nullopt;
    return (int) (best - power.begin());
}

// A tone starts where the signal rises over the threshold after at least 100 ms of quiet.
std::vector<long> findOnsets (const std::vector<float>& s)
{
    std::vector<long> onsets;
    long lastLoud = -rate;
    for (long i = 0; i < (long) s.size(); ++i)
    {
        if (std::abs (s[(size_t) i]) < 0.1f)
            continue;
        if (i - lastLoud >= rate / 10)
            onsets.push_back (i);
        lastLoud = i;
    }
    return onsets;
}

struct SkippedAt
{
    double unixMs;
    double skippedMs;
};

std::vector<SkippedAt> readClock (const char* path)
{
    std::vector<SkippedAt> clock;
    if (path == nullptr)
        return clock;
    std::ifstream in (path);
    std::string unixWord, skippedWord;
    double at = 0.0, frames = 0.0;
    while (in >> unixWord >> at >> skippedWord >> frames)
        clock.push_back ({ at, frames * 1000.0 / rate });
    return clock;
}

double skippedBy (const std::vector<SkippedAt>& clock, double unixMs)
{
    double skipped = 0.0;
    for (const auto& entry : clock)
        if (entry.unixMs <= unixMs)
            skipped = entry.skippedMs;
    return skipped;
}

double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    return values[(size_t) std::lround (p * (double) (values.size() - 1))];
}

// A beat that never came through has no delay: "none", which no figure takes for a number.
std::string formatted (const std::vector<double>& values, double p)
{
    if (values.empty())
        return "none";
    char text[32];
    std::snprintf (text, sizeof text, "%.1f", percentile (values, p));
    return text;
}

int measureDelays (const char* raw, double firstSampleMs, double playMs, long fromSample, double seconds,
                   const char* clockPath)
{
    const auto clock = readClock (clockPath);
    const auto samples = readRawFloats (raw);
    const auto onsets = findOnsets (samples);
    if ((long) samples.size() < (long) (seconds * rate))
        return std::fprintf (stderr, "numbered-beat: the recording is shorter than %g s\n", seconds), 1;
    std::vector<double> delays, beforeBreaks;
    long highest = -1, previousBeat = -1, previousOnset = 0;
    int replayed = 0, breaks = 0, unreadable = 0;
    for (const auto onset : onsets)
    {
        if (onset > (long) (seconds * rate))
            break;
        const auto tone = readTone (samples, onset);
        if (! tone)
        {
            ++unreadable;
            continue;
        }
        // The latest beat with that number that the producer had sent when the tone was heard.
        const double heardMs = firstSampleMs + (double) onset * 1000.0 / rate;
        const long latest = (long) std::floor (((heardMs - playMs) * rate / 1000.0 + (double) fromSample) / beatSamples + 0.1);
        const long beat = latest - ((latest - *tone) % beatsInLoop + beatsInLoop) % beatsInLoop;
        // Cycles skipped before the beat started playing delayed nothing.
        const double skipped = skippedBy (clock, heardMs) - skippedBy (clock, playMs);
        const double delay = heardMs - (playMs + (double) (beat * beatSamples - fromSample) * 1000.0 / rate) - skipped;
        std::printf ("beat %ld at_ms %.1f delay_ms %.1f skipped_ms %.1f\n", beat, heardMs, delay, skipped);

        const bool follows = beat == previousBeat + 1 && std::abs (onset - previousOnset - beatSamples) < rate / 50;
        breaks += previousBeat >= 0 && ! follows;
        previousBeat = beat;
        previousOnset = onset;
        if (beat <= highest)
        {
            ++replayed;
            continue;
        }
        highest = beat;
        delays.push_back (delay);
        if (breaks == 0)
            beforeBreaks.push_back (delay);
    }
    std::printf ("beats %zu delay_median_ms %s delay_p95_ms %s delay_before_breaks_ms %s replayed %d breaks %d "
                 "unreadable %d skipped_ms %.1f\n",
                 delays.size(), formatted (delays, 0.5).c_str(), formatted (delays, 0.95).c_str(),
                 formatted (beforeBreaks, 0.5).c_str(), replayed, breaks, unreadable,
                 skippedBy (clock, firstSampleMs + seconds * 1000.0) - skippedBy (clock, playMs));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "write") == 0)
        return writeBeat (argv[2]) ? 0 : 1;
    if ((argc == 7 || argc == 8) && std::strcmp (argv[1], "delays") == 0)
        return measureDelays (argv[2], std::atof (argv[3]), std::atof (argv[4]), std::atol (argv[5]), std::atof (argv[6]),
                              argc == 8 ? argv[7] : nullptr);
    std::fprintf (stderr, "usage: numbered-beat write FILE\n"
                          "       numbered-beat delays RAW FIRST_SAMPLE_UNIX_MS PLAY_UNIX_MS FROM_SAMPLE SECONDS [CLOCK]\n");
    return 2;
}
