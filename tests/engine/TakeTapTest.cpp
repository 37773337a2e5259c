#include "engine/TakeTap.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace ln::test
