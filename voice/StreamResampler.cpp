#include "voice/StreamResampler.h"

#include <cmath>

namespace ln::VoiceChat
{
const std::vector<float>& StreamResampler::convert (const float* input, int count, double inputRate, double outputRate)
{
    converted.clear();
    if (! (inputRate > 0.0 && outputRate > 0.0))
        return converted;
    pending.insert (pending.end(), input, input + count);

    // The interpolator's position runs less than 1 + ratio samples ahead of what it has read, so this
    // many outputs never read past the input; a sample of margin keeps rounding from doing so either.
    const auto ratio = inputRate / outputRate;
    const auto available = (int) pending.size();
    const auto outputs = available > 2 ? (int) std::floor ((available - 2) / ratio) : 0;
    if (outputs <= 0)
        return converted;
    converted.resize ((size_t) outputs);
    const auto used = interpolator.process (ratio, pending.data(), converted.data(), outputs);
    pending.erase (pending.begin(), pending.begin() + used);
    return converted;
}
} // namespace ln::VoiceChat
