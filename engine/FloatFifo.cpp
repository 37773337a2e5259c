/*
 * Moves samples through a ring in fixed storage, with juce::AbstractFifo keeping the positions. A
 * transfer that wraps past the end of the storage is copied as two blocks.
 */
#include "engine/FloatFifo.h"

#include <algorithm>

namespace ln
{

// juce::AbstractFifo keeps one slot empty to tell full from empty.
FloatFifo::FloatFifo (int capacity) : fifo (capacity + 1), storage ((size_t) capacity + 1) {}

int FloatFifo::write (const float* samples, int count) noexcept
{
    // The scope moves the write position on when it is destroyed, after both copies, so the reader
    // cannot see slots that are still unfilled.
    const auto scope = fifo.write (std::min (count, fifo.getFreeSpace()));
    std::copy_n (samples, scope.blockSize1, storage.data() + scope.startIndex1);
    std::copy_n (samples + scope.blockSize1, scope.blockSize2, storage.data() + scope.startIndex2);
    return scope.blockSize1 + scope.blockSize2;
}

int FloatFifo::read (float* destination, int count) noexcept
{
    const auto scope = fifo.read (std::min (count, fifo.getNumReady()));
    std::copy_n (storage.data() + scope.startIndex1, scope.blockSize1, destination);
    std::copy_n (storage.data() + scope.startIndex2, scope.blockSize2, destination + scope.blockSize1);
    return scope.blockSize1 + scope.blockSize2;
}

void FloatFifo::discard (int count) noexcept
{
    fifo.finishedRead (std::min (count, fifo.getNumReady()));
}

} // namespace ln
