#include "engine/TakeTap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace ln::test
{
namespace
{

std::vector<float> numbered (int count)
{
    std::vector<float> samples ((size_t) count);
    for (int i = 0; i < count; ++i)
        samples[(size_t) i] = (float) i;
    return samples;
}

std::vector<TakeTap::Block> drain (TakeTap& tap)
{
    std::vector<TakeTap::Block> blocks;
    for (TakeTap::Block block; tap.read (block);)
        blocks.push_back (block);
    return blocks;
}

TEST (TakeTap, LongRunIsSplitIntoFullBlocksAndARest)
{
    TakeTap tap;
    const auto input = numbered (5100);
    tap.write ({ 1000, 4.0, 120.0, 3, 4 }, input.data(), 100, 5000);
    const auto blocks = drain (tap);

    const std::vector<int> sizes { 2048, 2048, 904 };
    ASSERT_EQ (blocks.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        const auto first = (int) i * 2048;
        EXPECT_TRUE (blocks[i].valid);
        EXPECT_EQ (blocks[i].numSamples, sizes[i]);
        EXPECT_EQ (blocks[i].stamp.startSample, 1000 + first);
        EXPECT_DOUBLE_EQ (blocks[i].stamp.startPpq, 4.0 + first / 24000.0);
        EXPECT_EQ (blocks[i].stamp.numerator, 3);
        EXPECT_EQ (blocks[i].audio.getSample (0, 0), (float) (100 + first));
        EXPECT_EQ (blocks[i].audio.getSample (0, sizes[i] - 1), (float) (100 + first + sizes[i] - 1));
    }
}

TEST (TakeTap, PositionsAdvanceAtTheRateOfTheDevice)
{
    TakeTap tap;
    tap.setRate (96000.0);
    tap.write ({ 0, 0.0, 120.0, 4, 4 }, nullptr, 0, 4096);
    const auto blocks = drain (tap);
    ASSERT_EQ (blocks.size(), 2u);
    EXPECT_DOUBLE_EQ (blocks[1].stamp.startPpq, 2048 / 48000.0);
}

TEST (TakeTap, NoInputCapturesSilence)
{
    TakeTap tap;
    const auto input = numbered (480);
    tap.write ({}, input.data(), 0, 480);
    tap.write ({}, nullptr, 0, 480);
    const auto blocks = drain (tap);
    ASSERT_EQ (blocks.size(), 2u);
    EXPECT_GT (blocks[0].audio.getMagnitude (0, 0, 480), 0.0f);
    EXPECT_EQ (blocks[1].audio.getMagnitude (0, 0, 480), 0.0f);
}

TEST (TakeTap, FullTapDropsTheRestOfTheRun)
{
    TakeTap tap;
    for (int i = 0; i < TakeTap::numSlots; ++i)
        tap.write ({ i, 0.0, 120.0, 4, 4 }, nullptr, 0, 1);
    const auto held = tap.numReady();
    EXPECT_GE (held, TakeTap::numSlots - 1);   // a FIFO index pair keeps one slot free

    tap.write ({ 9999, 0.0, 120.0, 4, 4 }, nullptr, 0, 4096);
    EXPECT_EQ (tap.numReady(), held);
    EXPECT_EQ (drain (tap).back().stamp.startSample, held - 1);
}

constexpr double ppqPerSample = 120.0 / (48000.0 * 60.0);

// Every sample tells its position, exactly in float, and a slot used again holds other values.
float sampleAt (int64_t position) { return (float) (position % 8191 + 1); }

TakeTap::Stamp following (int64_t startSample)
{
    return { startSample, (double) startSample * ppqPerSample, 120.0, 4, 4 };
}

// Sings count samples in runs of runLength, each following on from the last.
void sing (TakeTap& tap, int64_t from, int64_t count, int runLength)
{
    std::vector<float> run ((size_t) runLength);
    for (auto at = from; at < from + count; at += runLength)
    {
        const auto length = (int) std::min<int64_t> (runLength, from + count - at);
        for (int i = 0; i < length; ++i)
            run[(size_t) i] = sampleAt (at + i);
        tap.write (following (at), run.data(), 0, length);
    }
}

// What the reader got, checked sample by sample against the positions it was stamped with.
struct Heard
{
    int64_t samples = 0;
    int64_t nextExpected = -1;
    int blocks = 0;
    bool exact = true;

    void add (const TakeTap::Block& block)
    {
        const auto& stamp = block.stamp;
        exact = exact && block.valid && stamp.startSample >= nextExpected
                && std::abs (stamp.startPpq - (double) stamp.startSample * ppqPerSample) < 1.0e-9;
        for (int i = 0; i < block.numSamples; ++i)
            exact = exact && block.audio.getSample (0, i) == sampleAt (stamp.startSample + i);
        nextExpected = stamp.startSample + block.numSamples;
        samples += block.numSamples;
        ++blocks;
    }
};

Heard hearAll (TakeTap& tap)
{
    Heard heard;
    for (TakeTap::Block block; tap.read (block);)
        heard.add (block);
    return heard;
}

constexpr int64_t capacity = (int64_t) TakeTap::numSlots * TakeTap::blockCapacity;

// The message thread stalls for the whole capacity (21.8 s at 48 kHz): whatever the device's
// buffer size, nothing sung is dropped, and the next run is.
class StalledReader : public testing::TestWithParam<int> {};

TEST_P (StalledReader, HoldsTheWholeCapacityAtAnyBufferSize)
{
    const auto runLength = GetParam();
    const auto sung = capacity - capacity % runLength;
    auto tap = std::make_unique<TakeTap>();
    sing (*tap, 0, sung, runLength);
    EXPECT_EQ (tap->droppedRuns(), 0);

    sing (*tap, sung, runLength, runLength);
    EXPECT_EQ (tap->droppedRuns(), 1);
    EXPECT_EQ (tap->droppedSamples(), sung + runLength - capacity) << "what fits of it is kept";

    const auto heard = hearAll (*tap);
    EXPECT_TRUE (heard.exact);
    EXPECT_EQ (heard.samples, capacity);
    EXPECT_EQ (heard.nextExpected, capacity);
}

INSTANTIATE_TEST_SUITE_P (BufferSizes, StalledReader, testing::Values (64, 100, 256, 2048, 4096));

TEST (TakeTap, EveryRunThatFindsItFullIsCountedWithItsSamples)
{
    auto tap = std::make_unique<TakeTap>();
    sing (*tap, 0, capacity - 10, 2048);
    sing (*tap, capacity - 10, 64, 64);     // 10 fit, 54 do not
    sing (*tap, capacity + 54, 64, 64);
    tap->write ({ 7, 0.0, 90.0, 3, 4 }, nullptr, 0, 100);
    EXPECT_EQ (tap->droppedRuns(), 3);
    EXPECT_EQ (tap->droppedSamples(), 54 + 64 + 100);

    EXPECT_EQ (hearAll (*tap).samples, capacity);
    sing (*tap, 0, 64, 64);
    EXPECT_EQ (hearAll (*tap).samples, 64) << "drained, it takes runs again";
    EXPECT_EQ (tap->droppedRuns(), 3);
}

// A run goes on in the last block only when its stamp follows on from that block's.
TEST (TakeTap, ARunThatDoesNotFollowOnStartsANewBlock)
{
    const struct
    {
        const char* name;
        TakeTap::Stamp next;
        int blocks;
    } cases[] = {
        { "follows on", following (64), 1 },
        { "a sample later", { 65, 65 * ppqPerSample, 120.0, 4, 4 }, 2 },
        { "jumps back", following (0), 2 },
        { "position off by a sample", { 64, 65 * ppqPerSample, 120.0, 4, 4 }, 2 },
        { "another tempo", { 64, 64 * ppqPerSample, 121.0, 4, 4 }, 2 },
        { "another metre", { 64, 64 * ppqPerSample, 120.0, 3, 4 }, 2 },
        { "another denominator", { 64, 64 * ppqPerSample, 120.0, 4, 8 }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TakeTap tap;
        tap.write (following (0), nullptr, 0, 64);
        tap.write (c.next, nullptr, 0, 64);
        EXPECT_EQ (tap.numReady(), c.blocks);

        const auto blocks = drain (tap);
        ASSERT_EQ ((int) blocks.size(), c.blocks);
        EXPECT_EQ (blocks.back().stamp.startSample, c.next.startSample + (c.blocks == 1 ? -64 : 0));
        EXPECT_EQ (blocks.back().stamp.bpm, c.next.bpm);
        EXPECT_EQ (blocks.back().stamp.numerator, c.next.numerator);
        EXPECT_EQ (blocks.back().stamp.denominator, c.next.denominator);
    }
}

// The reader takes what the slot being filled holds so far; the writer goes on in the same slot.
TEST (TakeTap, TheSlotBeingFilledIsReadInStepsAndStillFillsUp)
{
    TakeTap tap;
    sing (tap, 0, 64, 64);
    auto blocks = drain (tap);
    ASSERT_EQ (blocks.size(), 1u);
    EXPECT_EQ (blocks[0].numSamples, 64);
    EXPECT_EQ (tap.numReady(), 0);

    sing (tap, 64, 4000, 4000);
    blocks = drain (tap);
    ASSERT_EQ (blocks.size(), 2u);
    EXPECT_EQ (blocks[0].stamp.startSample, 64);
    EXPECT_DOUBLE_EQ (blocks[0].stamp.startPpq, 64 * ppqPerSample);
    EXPECT_EQ (blocks[0].numSamples, 2048 - 64) << "the rest of the first slot";
    EXPECT_EQ (blocks[1].stamp.startSample, 2048);
    EXPECT_EQ (blocks[1].numSamples, 4064 - 2048);
    EXPECT_EQ (blocks[1].audio.getSample (0, 0), sampleAt (2048));
}

// The audio thread writes device-sized runs while the message thread reads as fast as it can:
// every sample read is the one its stamp says, and none is lost. The writer keeps within half the
// capacity of the reader, so a slow reader slows it instead of dropping.
TEST (TakeTap, AReaderRacingTheWriterSeesOnlyFinishedSamples)
{
    auto tap = std::make_unique<TakeTap>();
    constexpr int64_t sung = 4 * capacity;
    constexpr int runLength = 64;
    std::atomic<int64_t> readSoFar { 0 };
    std::thread writer ([&] {
        for (int64_t at = 0; at < sung; at += runLength)
        {
            while (at - readSoFar.load() > capacity / 2)
                std::this_thread::yield();
            sing (*tap, at, runLength, runLength);
        }
    });

    Heard heard;
    for (TakeTap::Block block; heard.samples < sung && heard.exact;)
        if (tap->read (block))
        {
            heard.add (block);
            readSoFar = heard.samples;
        }
    readSoFar = sung;   // lets the writer finish even when the reader gave up early
    writer.join();

    EXPECT_TRUE (heard.exact);
    EXPECT_EQ (heard.samples, sung);
    EXPECT_EQ (tap->droppedSamples(), 0);
}

} // namespace
} // namespace ln::test
