/*
 * Plays evenly spaced clicks while recording the input at the same sample indices, then finds the
 * delay from where the sound of each click begins in the recording. start() sets the schedule and
 * clears the recording, processBlock() fills it block by block and marks it done at its end, and
 * analyse() takes the median of the delays if enough of them agree. The busy flag keeps start()
 * and stop() apart from a block: the message thread waits for it, the audio thread never does.
 */
#include "engine/TimingCheck.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace ln
{

namespace
{
    constexpr float clickLevel = 0.7f;
    constexpr double twoPiTimesClickHz = 12566.371;   // a 2 kHz sine
    constexpr double clickSeconds = 0.002;
    constexpr float quietestPeak = 0.01f;
    constexpr float peakOverMedian = 8.0f;
    constexpr int clapExtraMs = 20;

    // Cut to a whole number: 44100 Hz gives 44.
    int samplesPerMs (double deviceRate) noexcept { return (int) (deviceRate * 0.001); }
}

// The message thread's hold on the check: it waits out a block in flight, which is short.
class TimingCheck::Exclusive
{
public:
    explicit Exclusive (std::atomic<bool>& flag) : busy (flag)
    {
        // exchange returns the old value, so the loop ends when the flag was free and is now held
        // here.
        while (busy.exchange (true, std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~Exclusive() { busy.store (false, std::memory_order_release); }
    // A copy would release the flag a second time, perhaps while another thread holds it.
    Exclusive (const Exclusive&) = delete;
    Exclusive& operator= (const Exclusive&) = delete;

private:
    std::atomic<bool>& busy;
};

// At 48000 Hz click mode has 6 clicks 24000 samples apart with a tolerance of 48, and clap mode 8
// clicks 36000 apart with a tolerance of 4800.
TimingCheck::Layout TimingCheck::layoutFor (bool clapMode, double deviceRate) noexcept
{
    Layout l;
    l.clicks = clapMode ? 8 : 6;
    l.interval = (int) ((clapMode ? 0.75 : 0.5) * deviceRate);
    l.recordingLength = l.interval * (l.clicks + 1);
    l.firstAnalysed = clapMode ? 2 : 0;
    l.tolerance = samplesPerMs (deviceRate) * (clapMode ? 100 : 1);
    return l;
}

int TimingCheck::clapAdjusted (int delay, double deviceRate) noexcept
{
    return std::max (0, delay + clapExtraMs * samplesPerMs (deviceRate));
}

void TimingCheck::start (bool clapMode, double deviceRate)
{
    // Held to the end, so a block never meets a new layout with the old recording or position.
    Exclusive hold (busy);
    layout = layoutFor (clapMode, deviceRate);
    rate = deviceRate;
    clickLength = (int) (deviceRate * clickSeconds);
    recording.setSize (1, std::max (1, layout.recordingLength));
    recording.clear();
    position = 0;
    done = false;
    active = true;
}

void TimingCheck::stop()
{
    Exclusive hold (busy);
    active = false;
    // Also drops a finished recording that takeFinished() has not yet collected.
    done = false;
}

bool TimingCheck::processBlock (const float* input, float* const* outputs, int numOutputs, int numSamples) noexcept
{
    if (! active.load())
        return false;
    if (busy.exchange (true, std::memory_order_acquire))
        return true;   // the message thread is changing the check: this block stays silent

    // Asked again, as stop() may have ended the check between the first test and taking the flag.
    if (active.load())
    {
        const auto start = position.load();
        auto* recorded = recording.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto index = start + i;
            if (index >= layout.recordingLength)
                break;
            // Samples since the latest click was due; the sine runs for the first clickLength of
            // them, and the interval after the last click stays silent.
            const auto phase = index % layout.interval;
            const auto sample = phase < clickLength && index < layout.interval * layout.clicks
                                    ? clickLevel * (float) std::sin (phase * twoPiTimesClickHz / rate) : 0.0f;
            for (int channel = 0; channel < numOutputs; ++channel)
                outputs[channel][i] = sample;
            // Without an input the recording keeps the zeros start() put there.
            if (input != nullptr)
                recorded[index] = input[i];
        }
        if (position.fetch_add (numSamples) + numSamples >= layout.recordingLength)
        {
            active = false;
            done = true;
        }
    }
    busy.store (false, std::memory_order_release);
    return true;
}

int TimingCheck::clicksPlayed() const noexcept
{
    // Rounded up, so a click counts from its first sample: with an interval of 24000, position 0
    // gives 0, 1 to 24000 give 1, and 24001 gives 2. The clamp takes off the silent interval at
    // the end.
    const auto played = (position.load() + layout.interval - 1) / std::max (1, layout.interval);
    return std::clamp (played, 0, layout.clicks);
}

std::optional<int> TimingCheck::analyse() const
{
    std::vector<int> delays;
    for (int click = layout.firstAnalysed; click < layout.clicks; ++click)
        if (const auto delay = delayOfClick (click))
            delays.push_back (*delay);

    // More than half: both modes analyse six clicks, so four must be heard, and four must also lie
    // within the tolerance of the median.
    const auto need = (layout.clicks - layout.firstAnalysed) / 2 + 1;
    if ((int) delays.size() < need)
        return std::nullopt;

    std::sort (delays.begin(), delays.end());
    const auto median = delays[delays.size() / 2];
    const auto together = std::count_if (delays.begin(), delays.end(),
                                         [&] (int d) { return std::abs (d - median) <= layout.tolerance; });
    if (together < need)
        return std::nullopt;

    // The click reaches half its peak a sample or two after it starts; so does its echo, and a pure
    // delay must measure as itself. A clap is a sound of its own, heard from its start.
    return isClapMode() ? median : median - playedOnsetOffset();
}

std::optional<int> TimingCheck::delayOfClick (int click) const
{
    const auto clickAt = click * layout.interval;
    // A clap may come before its click, so its window opens a quarter interval early. With an
    // interval of 36000, click 2 is at 72000 and its window starts at 63000; an onset 8500 into it
    // gives a delay of -500.
    const auto lead = isClapMode() ? layout.interval / 4 : 0;
    const auto start = clickAt - lead;
    const auto end = std::min (start + layout.interval, layout.recordingLength);
    if (start < 0 || end <= start)
        return std::nullopt;

    if (const auto onset = onsetIn (recording.getReadPointer (0, start), end - start))
        return start + *onset - clickAt;
    return std::nullopt;
}

// Runs the click as played through the same detector as the recording, so both are measured alike.
// At 44100 Hz the click passes half its peak at index 2; an echo 1000 samples late is found at
// 1002 and measures 1000.
int TimingCheck::playedOnsetOffset() const
{
    std::vector<float> played ((size_t) layout.interval, 0.0f);
    for (int i = 0; i < std::min (clickLength, layout.interval); ++i)
        played[(size_t) i] = clickLevel * (float) std::sin (i * twoPiTimesClickHz / rate);
    return onsetIn (played.data(), (int) played.size()).value_or (0);
}

std::optional<int> onsetIn (const float* samples, int length)
{
    if (length < 1)
        return std::nullopt;

    std::vector<float> magnitudes ((size_t) length);
    std::transform (samples, samples + length, magnitudes.begin(), [] (float s) { return std::abs (s); });
    const auto peak = *std::max_element (magnitudes.begin(), magnitudes.end());
    auto middle = magnitudes.begin() + length / 2;
    std::nth_element (magnitudes.begin(), middle, magnitudes.end());
    // Steady noise has a peak near its median and is refused, while a short click in a quiet
    // window stands far above it. A median of 0.02 asks for a peak of 0.16.
    if (peak < quietestPeak || peak < peakOverMedian * *middle)
        return std::nullopt;

    // Searches the samples themselves, because nth_element has reordered the magnitudes and their
    // indices no longer mean time.
    for (int i = 0; i < length; ++i)
        if (std::abs (samples[i]) >= 0.5f * peak)
            return i;
    return std::nullopt;
}

} // namespace ln
