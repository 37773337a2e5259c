#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ln
{

// Single-writer single-reader queue of float samples; each side may be on its own thread.
class FloatFifo
{
public:
    explicit FloatFifo (int capacity);

    // Writer side: returns how many samples fitted; the rest are dropped.
    int write (const float* samples, int count) noexcept;

    // Reader side.
    int read (float* destination, int count) noexcept;
    void discard (int count) noexcept;

    int numReady() const noexcept { return fifo.getNumReady(); }
    int freeSpace() const noexcept { return fifo.getFreeSpace(); }

private:
    juce::AbstractFifo fifo;
    std::vector<float> storage;
};

} // namespace ln
