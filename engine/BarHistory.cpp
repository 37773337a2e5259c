/*
 * Keeps played beat audio in a stereo ring and plays its last full bar again on request. Each
 * recorded run moves endPosition, the stream position just after the newest sample, and ring
 * indices are worked out backwards from it. Replaying does not record, so those positions stay put
 * meanwhile.
 */
#include "engine/BarHistory.h"

#include <algorithm>
#include <cmath>

namespace ln
{

void BarHistory::prepare (double deviceRate)
{
    const auto length = (int) (deviceRate * seconds);
    if (ring.getNumSamples() != length || ring.getNumChannels() != 2)
        ring.setSize (2, length);
    writeIndex = 0;
    valid = 0;
    replaying = false;
}

void BarHistory::record (const float* const* outputs, int numOutputs, int offset, int count,
                         int64_t position, const TransportSegment& runSegment) noexcept
{
    const auto length = ring.getNumSamples();
    if (length == 0 || numOutputs == 0)
        return;
    // The ring must hold one unbroken stretch ending at endPosition, so a jump in position
    // discards the older audio.
    if (valid > 0 && position != endPosition)
        valid = 0;

    for (int done = 0; done < count;)
    {
        const auto chunk = std::min (count - done, length - writeIndex);
        for (int channel = 0; channel < 2; ++channel)
            ring.copyFrom (channel, writeIndex, outputs[std::min (channel, numOutputs - 1)] + offset + done, chunk);
        writeIndex = (writeIndex + chunk) % length;
        done += chunk;
    }
    endPosition = position + count;
    valid = std::min (length, valid + count);
    segment = runSegment;
}

void BarHistory::startReplayOfBarBefore() noexcept
{
    if (valid <= 0)
        return;
    const auto stopPoint = segment.ppqAt (endPosition);
    const auto barLength = segment.barLengthPpq();
    // With 4-beat bars and a stop at 10, floor(1.5) * 4 gives 4, the bar before the one starting
    // at 8. The small addend keeps a stop on a bar line from rounding down a bar too far.
    const auto barBefore = std::floor ((stopPoint - barLength) / barLength + 0.000001) * barLength;
    const auto back = std::llround ((stopPoint - barBefore) / segment.ppqPerSample());
    // Never reaches back further than what is held.
    replayPosition = endPosition - std::min<int64_t> (back, valid);
    replaying = replayPosition < endPosition;
}

int BarHistory::ringIndexOf (int64_t position) const noexcept
{
    const auto length = (int64_t) ring.getNumSamples();
    // writeIndex stands for endPosition. The second modulo lifts negative results: length 10,
    // writeIndex 3 and 5 samples back give -2, hence 8.
    return (int) (((position + writeIndex - endPosition) % length + length) % length);
}

int BarHistory::replay (float* const* outputs, int numOutputs, int offset, int count, RunSink& sink) noexcept
{
    if (! replaying)
        return 0;
    const auto total = (int) std::min<int64_t> (endPosition - replayPosition, count);
    const auto length = ring.getNumSamples();

    for (int done = 0, index = ringIndexOf (replayPosition); done < total;)
    {
        const auto chunk = std::min (total - done, length - index);
        for (int channel = 0; channel < numOutputs; ++channel)
            juce::FloatVectorOperations::copy (outputs[channel] + offset + done,
                                               ring.getReadPointer (std::min (channel, 1), index), chunk);
        index = (index + chunk) % length;
        done += chunk;
    }

    sink.beatRunPlayed ({ offset, total, replayPosition, segment, true });
    replayPosition += total;
    replaying = replayPosition < endPosition;
    return total;
}

} // namespace ln
