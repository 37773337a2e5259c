#include "engine/TakeTap.h"

#include <algorithm>

namespace ln
{

void TakeTap::write (const Stamp& stamp, const float* input, int offset, int count) noexcept
{
    const auto ppqPerSample = stamp.bpm / (rate.load() * 60.0);
    for (int done = 0; done < count;)
    {
        if (fifo.getFreeSpace() < 1)
            return;

        int start1, size1, start2, size2;
        fifo.prepareToWrite (1, start1, size1, start2, size2);
        auto& block = blocks[(size_t) start1];
        const auto size = std::min (blockCapacity, count - done);

        block.valid = true;
        block.stamp = stamp;
        block.stamp.startSample += done;
        block.stamp.startPpq += done * ppqPerSample;
        block.numSamples = size;
        if (input != nullptr)
            block.audio.copyFrom (0, 0, input + offset + done, size);
        else
            block.audio.clear (0, 0, size);

        fifo.finishedWrite (1);
        done += size;
    }
}

bool TakeTap::read (Block& destination)
{
    if (fifo.getNumReady() < 1)
        return false;

    int start1, size1, start2, size2;
    fifo.prepareToRead (1, start1, size1, start2, size2);
    const auto& block = blocks[(size_t) start1];
    destination.valid = block.valid;
    destination.stamp = block.stamp;
    destination.numSamples = block.numSamples;
    destination.audio.makeCopyOf (block.audio, true);
    fifo.finishedRead (1);
    return true;
}

} // namespace ln
