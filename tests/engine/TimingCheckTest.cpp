/*
 * Drives the timing check without an audio device: a simulated microphone supplies each input
 * block and the measured delay is compared with the delay that was simulated. The simulations are
 * functions from the output played so far and a sample index to one input sample, so a test
 * chooses a loop, separate echoes or claps and passes it to the shared runner. The runner takes a
 * check through its whole life in order: start, blocks until it is no longer active, hand-over of
 * the recording, then analysis. The remaining tests call the layout, the clap adjustment, the
 * onset search and the stop and restart behaviour directly.
 */
#include "engine/TimingCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace ln::test
{
namespace
{

constexpr double rate = 48000.0;

// Runs a whole check block by block. The microphone hears what `heard` makes of the check's output so
// far and the index: a delay line, an echo per click, claps.
using Heard = std::function<float (const std::vector<float>& played, int index)>;

std::optional<int> runCheck (bool clapMode, const Heard& heard, int blockLength = 64)
{
    TimingCheck check;
    check.start (clapMode, rate);
    std::vector<float> played;
    std::vector<float> input ((size_t) blockLength), left ((size_t) blockLength), right ((size_t) blockLength);
    float* outputs[] = { left.data(), right.data() };

    // The cap makes a check that never ends fail the expectations below instead of hanging; even
    // at 64 samples a block it allows 6,400,000 samples, against 324,000 in the longest recording.
    for (int block = 0; check.isActive() && block < 100000; ++block)
    {
        // The input is computed before the block is processed, so `played` holds earlier blocks
        // only.
        const auto first = (int) played.size();
        for (int i = 0; i < blockLength; ++i)
            input[(size_t) i] = heard (played, first + i);
        EXPECT_TRUE (check.processBlock (input.data(), outputs, 2, blockLength));
        played.insert (played.end(), left.begin(), left.end());
        EXPECT_EQ (left, right) << "every output plays the same click";
    }
    EXPECT_TRUE (check.isRunning()) << "a recording not yet analysed has no result to show";
    EXPECT_TRUE (check.takeFinished());
    EXPECT_FALSE (check.takeFinished()) << "a recording is handed over once";
    EXPECT_FALSE (check.isRunning());
    return check.analyse();
}

Heard delayLine (int delay)
{
    return [delay] (const std::vector<float>& played, int index)
    {
        const auto from = index - delay;
        // Samples not yet played read as silence, so the delay must be at least one block long for
        // the echo to be complete: 301 works with blocks of 256, 255 would lose a sample.
        return from >= 0 && from < (int) played.size() ? played[(size_t) from] : 0.0f;
    };
}

// The click waveform itself, as a pure echo of each click at its own delay (none: not heard).
Heard echoes (std::vector<std::optional<int>> delays)
{
    return [delays] (const std::vector<float>&, int index)
    {
        const auto layout = TimingCheck::layoutFor (false, rate);
        for (size_t click = 0; click < delays.size(); ++click)
        {
            if (! delays[click])
                continue;
            // Counts samples from the start of this click's echo: click 2 with a delay of 480
            // begins at 2 * 24000 + 480 = 48480.
            const auto at = index - ((int) click * layout.interval + *delays[click]);
            if (at >= 0 && at < 96)
                return 0.7f * (float) std::sin (at * 12566.371 / rate);
        }
        return 0.0f;
    };
}

// A clap: a burst of noise, loudest at its first sample, answering every click at the same offset.
Heard claps (int offset)
{
    return [offset] (const std::vector<float>&, int index)
    {
        const auto layout = TimingCheck::layoutFor (true, rate);
        // The second modulo keeps the result non-negative, as % takes the sign of its left side.
        // With offset -480, index 35520 gives 0, a clap 480 samples ahead of the click at 36000.
        const auto at = ((index - offset) % layout.interval + layout.interval) % layout.interval;
        if (at >= 480)
            return 0.0f;
        // Seeding from the index makes each sample depend on its position alone, so the noise is
        // the same whatever the block length.
        std::minstd_rand noise ((unsigned) index + 1);
        const auto sign = noise() % 2 == 0 ? 1.0f : -1.0f;
        return sign * 0.8f * (at == 0 ? 1.0f : 0.3f + 0.5f * (float) std::exp (-at / 120.0));
    };
}

TEST (TimingCheck, LayoutsAt48kHz)
{
    const auto click = TimingCheck::layoutFor (false, rate);
    const auto clap = TimingCheck::layoutFor (true, rate);
    EXPECT_EQ (click.clicks, 6);
    EXPECT_EQ (click.interval, 24000);
    // One interval more than the clicks fill, (6 + 1) * 24000, leaves room for a late answer to
    // the last click; the clap layout does the same with 9 * 36000.
    EXPECT_EQ (click.recordingLength, 168000);
    EXPECT_EQ (click.tolerance, 48);
    EXPECT_EQ (clap.clicks, 8);
    EXPECT_EQ (clap.interval, 36000);
    EXPECT_EQ (clap.recordingLength, 324000);
    EXPECT_EQ (clap.tolerance, 4800);
    EXPECT_EQ (clap.firstAnalysed, 2);
}

// A loop of D samples measures D: every click echoed D samples later, and the check's own output fed
// back through a delay line at block lengths the clicks do not line up with.
TEST (TimingCheck, APureDelayMeasuresItself)
{
    // Delays shorter than a block need the computed echoes, because the delay line cannot return
    // output of the block being filled.
    for (const auto delay : { 0, 1, 255, 256, 257, 301, 1000 })
        EXPECT_EQ (runCheck (false, echoes ({ delay, delay, delay, delay, delay, delay })), delay) << delay;
    EXPECT_EQ (runCheck (false, delayLine (301), 256), 301);
    EXPECT_EQ (runCheck (false, delayLine (1000), 480), 1000);
}

TEST (TimingCheck, ClickEchoesNeedFourTogetherAroundTheMedian)
{
    struct Case
    {
        const char* what;
        std::vector<std::optional<int>> delays;
        std::optional<int> result;
    };
    const Case cases[] = {
        { "one missing, one far", { 480, 481, 479, 480, std::nullopt, 560 }, 480 },
        { "scattered", { 480, 480, 700, 900, std::nullopt, std::nullopt }, std::nullopt },
        { "three heard", { 480, 480, 480, std::nullopt, std::nullopt, std::nullopt }, std::nullopt },
        { "silence", {}, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (runCheck (false, echoes (c.delays)), c.result) << c.what;
}

TEST (TimingCheck, ClapsTenMillisecondsEarlyStoreTheirDelayPlusTwentyMilliseconds)
{
    const auto measured = runCheck (true, claps (-480));
    // Stops the test here if nothing was measured, since the next line dereferences the result.
    ASSERT_EQ (measured, -480);
    EXPECT_EQ (TimingCheck::clapAdjusted (*measured, rate), 480);
    // The added 20 ms are 960 samples; -2000 + 960 would be negative, so the stored value is held
    // at 0.
    EXPECT_EQ (TimingCheck::clapAdjusted (-2000, rate), 0);
    EXPECT_EQ (TimingCheck::clapAdjusted (100, rate), 1060);
}

TEST (TimingCheck, OnsetNeedsAClearSound)
{
    std::vector<float> window (1000, 0.0f);
    window[400] = 0.009f;
    EXPECT_FALSE (onsetIn (window.data(), 1000)) << "too quiet";

    std::minstd_rand noise (7);
    for (auto& s : window)
        s = (float) (noise() % 1000) / 1000.0f * 0.5f;
    // The peak is only about twice the loudest noise, which stays below 0.5, so it does not stand
    // out enough.
    window[400] = 1.0f;
    EXPECT_FALSE (onsetIn (window.data(), 1000)) << "loud noise throughout";

    std::fill (window.begin(), window.end(), 0.001f);
    window[400] = -0.4f;
    window[401] = 0.8f;
    // The onset is the first sample that rises clear of the background, whatever its sign, not the
    // louder one after it.
    EXPECT_EQ (onsetIn (window.data(), 1000), 400);
}

TEST (TimingCheck, StopEndsTheCheckWithoutARecordingAndAStartBeginsAfresh)
{
    TimingCheck check;
    std::vector<float> left (512), input (512, 0.0f);
    float* outputs[] = { left.data() };

    EXPECT_FALSE (check.processBlock (input.data(), outputs, 1, 512)) << "idle, the block is not the check's";
    check.start (false, rate);
    EXPECT_EQ (check.clicksPlayed(), 0);
    check.processBlock (input.data(), outputs, 1, 512);
    // The first click starts within the first block of 512, so one block is enough to count it.
    EXPECT_EQ (check.clicksPlayed(), 1);
    // Starting over a running check, with no stop between, resets the click count and switches the
    // mode.
    check.start (true, rate);
    EXPECT_EQ (check.clicksPlayed(), 0);
    EXPECT_TRUE (check.isClapMode());
    check.stop();
    EXPECT_FALSE (check.isActive());
    EXPECT_FALSE (check.takeFinished());
    EXPECT_FALSE (check.processBlock (input.data(), outputs, 1, 512));
}

} // namespace
} // namespace ln::test
