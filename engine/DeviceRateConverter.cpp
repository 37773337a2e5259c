/*
 * Resamples pieces on an output grid counted from position zero of the timeline, not from each
 * piece's start. For every piece, convert decides whether it continues the previous one, works out
 * which output positions fall inside it, interpolates them and then saves its tail. Because both
 * ends of the range are rounded the same way, contiguous pieces join without a gap or an overlap.
 * Ratios use whole-hertz rates and wide integers, so no rounding error builds up over a long
 * session.
 */
#include "engine/DeviceRateConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ln
{

namespace
{
    using Wide = __int128;   // positions times rates outgrow 64 bits

    constexpr int lagSamples = 2;

    // Integer division truncates toward zero, which is wrong below zero: -7 / 2 gives -3,
    // corrected here to -4. The denominator must be positive, here and in ceilDivide.
    Wide floorDivide (Wide numerator, Wide denominator) noexcept
    {
        const auto quotient = numerator / denominator;
        return quotient * denominator > numerator ? quotient - 1 : quotient;
    }

    Wide ceilDivide (Wide numerator, Wide denominator) noexcept
    {
        const auto quotient = numerator / denominator;
        return quotient * denominator < numerator ? quotient + 1 : quotient;
    }

    bool fitsPosition (Wide value) noexcept
    {
        return value >= std::numeric_limits<int64_t>::min() && value <= std::numeric_limits<int64_t>::max();
    }

    // Interpolates between x[c] and x[c + 1] for t from 0 up to 1, reading x[c - 1] to x[c + 2]; t
    // = 0 returns x[c] itself.
    float catmullRom (const float* x, int c, float t) noexcept
    {
        return x[c] + 0.5f * t * ((x[c + 1] - x[c - 1])
                                  + t * (2.0f * x[c - 1] - 5.0f * x[c] + 4.0f * x[c + 1] - x[c + 2]
                                         + t * (3.0f * (x[c] - x[c + 1]) + x[c + 2] - x[c - 1])));
    }
}

std::optional<Piece> DeviceRateConverter::convert (Piece piece, double deviceRate)
{
    const auto a = (int64_t) std::llround (piece.sampleRate);
    const auto b = (int64_t) std::llround (deviceRate);
    if (a == b || a <= 0 || b <= 0 || piece.audio.getNumChannels() == 0)
    {
        // The history misses the piece passed through, so the next conversion has to start afresh.
        valid = false;
        return piece;
    }

    if (! follows (piece, a, b))
        restartHistory (piece, a, b);
    nextStart = piece.startSample + piece.length();

    // From 44100 to 48000, a piece of 100 samples at 100 covers outputs 109 to 217, since 108.84
    // and 217.69 round up to 109 and 218. The next piece then begins at 218.
    const auto first = ceilDivide ((Wide) b * piece.startSample, a);
    const auto end = ceilDivide ((Wide) b * (piece.startSample + piece.length()), a);
    std::optional<Piece> converted;
    // A short or empty piece may contain no output position. It yields nothing, but its samples
    // still enter the history.
    if (first < end && fitsPosition (end))
        converted = resample (piece, (int64_t) first, (int64_t) end);
    // Must follow resample, which needs the samples from before this piece.
    keepHistory (piece);
    return converted;
}

bool DeviceRateConverter::follows (const Piece& piece, int64_t sourceRate, int64_t targetRate) const noexcept
{
    return valid && sourceRate == source && targetRate == target && piece.startSample == nextStart
        && (size_t) piece.audio.getNumChannels() == history.size();
}

void DeviceRateConverter::restartHistory (const Piece& piece, int64_t sourceRate, int64_t targetRate)
{
    history.resize ((size_t) piece.audio.getNumChannels());
    // Repeating the first sample, rather than using zeros, avoids a step at the start of a stream.
    for (size_t channel = 0; channel < history.size(); ++channel)
        history[channel].fill (piece.length() > 0 ? piece.audio.getSample ((int) channel, 0) : 0.0f);
    source = sourceRate;
    target = targetRate;
    valid = true;
}

Piece DeviceRateConverter::resample (const Piece& piece, int64_t first, int64_t end)
{
    const auto a = source;
    const auto b = target;
    const auto d = piece.startSample;

    auto out = piece.transportAt (0);
    out.startSample = first;
    // The first output rarely falls on a source sample, so the start moves by the fraction between
    // them. Subtracting in wide integers keeps that fraction exact at large positions. The
    // two-sample lag is not included.
    out.startPpq = (double) ((Wide) first * a - (Wide) d * b) / (double) b * piece.bpm / ((double) a * 60.0) + piece.startPpq;
    out.sampleRate = (double) b;
    const auto length = (int) (end - first);
    out.audio.setSize (piece.audio.getNumChannels(), length);

    // The source with its history in front: x[-4] … x[-1] are the history, x[0] … the piece.
    extended.resize ((size_t) (historyLength + piece.length()));
    for (int channel = 0; channel < piece.audio.getNumChannels(); ++channel)
    {
        std::copy (history[(size_t) channel].begin(), history[(size_t) channel].end(), extended.begin());
        std::copy_n (piece.audio.getReadPointer (channel), piece.length(), extended.begin() + historyLength);
        const auto* x = extended.data() + historyLength;
        auto* y = out.audio.getWritePointer (channel);

        // Output k sits at source position c + r / b from the piece's start, lagged: (k·a − (d + lag)·b) / b.
        // Stepping c and r by a / b avoids a wide division per sample.
        const auto numerator = (Wide) first * a - ((Wide) d + lagSamples) * b;
        auto c = (int64_t) floorDivide (numerator, b);
        auto r = (int64_t) (numerator - (Wide) c * b);
        const auto step = a / b;
        // From 44100 to 48000 the step is 0 with remainder 44100; from 96000 it is 2 with
        // remainder 0.
        const auto stepRemainder = a % b;
        for (int k = 0; k < length; ++k)
        {
            // Here c runs from -2 at the lowest to the piece's length minus 3, so the reads stay
            // between x[-3] and the piece's last sample.
            y[k] = catmullRom (x, (int) c, (float) ((double) r / (double) b));
            c += step;
            r += stepRemainder;
            if (r >= b)
            {
                r -= b;
                ++c;
            }
        }
    }
    return out;
}

void DeviceRateConverter::keepHistory (const Piece& piece)
{
    for (int channel = 0; channel < piece.audio.getNumChannels(); ++channel)
    {
        auto& kept = history[(size_t) channel];
        const auto length = piece.length();
        // A piece shorter than the history pushes out just as many old samples: 1 2 3 4 followed
        // by a lone 5 becomes 2 3 4 5.
        const auto carried = std::max (0, historyLength - length);
        std::copy (kept.end() - carried, kept.end(), kept.begin());
        const auto fresh = std::min (length, historyLength);
        std::copy_n (piece.audio.getReadPointer (channel) + length - fresh, fresh, kept.begin() + carried);
    }
}

} // namespace ln
