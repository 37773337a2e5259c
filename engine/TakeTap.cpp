/*
 * Carries stamped audio from one writing thread to one reading thread through a ring of slots,
 * without locks. write() goes on in the open slot or starts another, and publishes the slot's
 * sample count after each copy; read() copies out what lies beyond its own offset and gives a slot
 * back once it is closed and read to its end. Two counters that only go up, each stored by one
 * side alone, place the writer and the reader in the ring.
 */
#include "engine/TakeTap.h"

#include <algorithm>
#include <cmath>

namespace ln
{
namespace
{
// How far, in samples, a run's position may stray from where the last slot says it should be and
// still go on in that slot: rounding, not a jump.
constexpr double positionSlack = 0.001;
} // namespace

TakeTap::TakeTap()
{
    for (auto& slot : slots)
        slot.samples = slot.audio.getWritePointer (0);
}

void TakeTap::write (const Stamp& stamp, const float* input, int offset, int count) noexcept
{
    const auto ppqPerSample = stamp.bpm / (rate.load() * 60.0);
    for (int done = 0; done < count;)
    {
        // Each turn stamps what is left of the run: 3000 samples into an empty tap put 2048 in one
        // slot, and the other 952 start the next, stamped 2048 samples later.
        auto at = stamp;
        at.startSample += done;
        at.startPpq += done * ppqPerSample;
        if (! followsOn (at, ppqPerSample))
        {
            closeSlot();
            if (! startSlot (at, ppqPerSample))
            {
                runsDropped.fetch_add (1);
                // Samples that earlier turns stored stay in the tap, so only the rest counts as
                // lost.
                samplesDropped.fetch_add (count - done);
                return;
            }
        }

        auto& slot = writing();
        const auto size = std::min (blockCapacity - writerFilled, count - done);
        if (input != nullptr)
            juce::FloatVectorOperations::copy (slot.samples + writerFilled, input + offset + done, size);
        else
            juce::FloatVectorOperations::clear (slot.samples + writerFilled, size);

        writerFilled += size;
        // The release pairs with the acquire in read(): whoever sees this count also sees the
        // samples under it and the slot's stamp.
        slot.filled.store (writerFilled, std::memory_order_release);
        done += size;
        if (writerFilled == blockCapacity)
            closeSlot();
    }
}

bool TakeTap::followsOn (const Stamp& stamp, double ppqPerSample) const noexcept
{
    // With nothing written to the open slot, its stamp is not this run's and must not be compared.
    if (writerFilled == 0)
        return false;

    const auto& slot = slots[closedCount.load (std::memory_order_relaxed) % numSlots];
    const auto& last = slot.stamp;
    const auto expectedPpq = last.startPpq + writerFilled * slot.ppqPerSample;
    return stamp.startSample == last.startSample + writerFilled
        && stamp.bpm == last.bpm && ppqPerSample == slot.ppqPerSample
        && stamp.numerator == last.numerator && stamp.denominator == last.denominator
        && std::abs (stamp.startPpq - expectedPpq) <= positionSlack * ppqPerSample;
}

bool TakeTap::startSlot (const Stamp& stamp, double ppqPerSample) noexcept
{
    const auto closed = closedCount.load (std::memory_order_relaxed);
    // The unsigned difference stays right when the counters wrap, and as 512 divides their range,
    // so does the slot index.
    if (closed - consumedCount.load (std::memory_order_acquire) >= (uint32_t) numSlots)
        return false;

    // The reader let go of this slot before it counted it consumed, so nobody reads it now.
    auto& slot = slots[closed % numSlots];
    slot.stamp = stamp;
    slot.ppqPerSample = ppqPerSample;
    return true;
}

void TakeTap::closeSlot() noexcept
{
    if (writerFilled == 0)
        return;
    closedCount.store (closedCount.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    // The slot's own filled count is left alone here: the reader still needs it, and resets it in
    // letGoOfSlot().
    writerFilled = 0;
}

bool TakeTap::read (Block& destination)
{
    for (;;)
    {
        // Closed first: a slot seen closed has its final count.
        const auto closed = closedCount.load (std::memory_order_acquire);
        const auto& slot = reading();
        const auto filled = slot.filled.load (std::memory_order_acquire);
        const auto slotClosed = closed != consumedCount.load (std::memory_order_relaxed);

        if (filled <= readerOffset)
        {
            if (! slotClosed)
                return false;
            // The slot was read to its end while open and closed afterwards, so it has nothing
            // more to give; the next one may.
            letGoOfSlot();
            continue;
        }

        const auto size = filled - readerOffset;
        if (destination.audio.getNumChannels() != 1 || destination.audio.getNumSamples() < blockCapacity)
            destination.audio.setSize (1, blockCapacity);
        destination.audio.copyFrom (0, 0, slot.samples + readerOffset, size);
        destination.valid = true;
        destination.numSamples = size;
        destination.stamp = slot.stamp;
        destination.stamp.startSample += readerOffset;
        // If 500 samples of a slot were read and the writer has since reached 1200, this block
        // holds 700, stamped 500 samples after the slot's start.
        destination.stamp.startPpq += readerOffset * slot.ppqPerSample;

        readerOffset = filled;
        if (slotClosed)
            letGoOfSlot();
        return true;
    }
}

void TakeTap::letGoOfSlot() noexcept
{
    const auto consumed = consumedCount.load (std::memory_order_relaxed);
    // Zeroed before the slot is counted consumed: the release below hands it to the writer, whose
    // new count a later reset would wipe out.
    slots[consumed % numSlots].filled.store (0, std::memory_order_relaxed);
    readerOffset = 0;
    consumedCount.store (consumed + 1, std::memory_order_release);
}

int TakeTap::numReady() const noexcept
{
    const auto closed = closedCount.load (std::memory_order_acquire);
    const auto waiting = closed - consumedCount.load (std::memory_order_relaxed);
    auto ready = (int) waiting;
    if (waiting > 0 && reading().filled.load (std::memory_order_acquire) <= readerOffset)
        --ready;   // closed after it was read to its end

    // When all slots are closed, the one after them is the oldest waiting slot again, already
    // counted above.
    if (waiting < (uint32_t) numSlots)
    {
        const auto open = slots[closed % numSlots].filled.load (std::memory_order_acquire);
        // With no closed slot waiting, the open one is also the one being read, so only samples
        // past the reader's offset count.
        if (open > (waiting == 0 ? readerOffset : 0))
            ++ready;
    }
    return ready;
}

} // namespace ln
