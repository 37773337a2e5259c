#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>

namespace ln
{

// The round trip from the outputs back to the microphone, measured by playing clicks and recording the
// input at the same sample indices: in click mode the microphone hears the clicks through an earcup, in
// clap mode the artist claps on them. The audio thread plays and records; the message thread starts,
// stops and analyses. A guard flag lets the message thread change the recording only between blocks.
class TimingCheck
{
public:
    struct Layout
    {
        int clicks = 6;
        int interval = 24000;              // samples between clicks
        int recordingLength = 7 * 24000;
        int firstAnalysed = 0;             // the clicks before it only help a clapper find the beat
        int tolerance = 48;                // around the median, in samples
    };
    static Layout layoutFor (bool clapMode, double deviceRate) noexcept;
    // The delay to store from a clap-mode result: claps land a little after the click they answer.
    static int clapAdjusted (int delay, double deviceRate) noexcept;

    // Message thread. A check already running starts afresh.
    void start (bool clapMode, double deviceRate);
    // Message thread: ends a running check without a result.
    void stop();

    // Audio thread: plays and records one block while the check runs; true when the check owned the
    // block, so that nothing else may play in it.
    bool processBlock (const float* input, float* const* outputs, int numOutputs, int numSamples) noexcept;

    bool isActive() const noexcept { return active.load(); }
    // Until its recording is analysed, a check still counts as running: its result is not known yet.
    bool isRunning() const noexcept { return active.load() || done.load(); }
    // True once for each finished recording, which then waits for analyse.
    bool takeFinished() noexcept { return done.exchange (false); }
    // Clicks that have begun to play, for the progress the sheet shows.
    int clicksPlayed() const noexcept;
    bool isClapMode() const noexcept { return layout.firstAnalysed > 0; }

    // Message thread, after takeFinished: the delay in samples (negative for claps that came early), or
    // nothing when too few clicks or claps were heard clearly and together.
    std::optional<int> analyse() const;

private:
    class Exclusive;

    std::optional<int> delayOfClick (int click) const;
    int playedOnsetOffset() const;

    Layout layout;
    double rate = 48000.0;
    int clickLength = 96;
    juce::AudioBuffer<float> recording;
    std::atomic<int> position { 0 };
    std::atomic<bool> active { false };
    std::atomic<bool> done { false };
    std::atomic<bool> busy { false };   // held by the audio thread during a block, by the message thread while it changes the check
};

// The first index at half the window's peak, when the window holds a clear sound: the peak at least 0.01
// and at least eight times the window's median magnitude.
std::optional<int> onsetIn (const float* samples, int length);

} // namespace ln
