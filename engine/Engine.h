#pragma once

#include "engine/BarHistory.h"
#include "engine/BeatBuffer.h"
#include "engine/BeatRun.h"
#include "engine/ClickTrack.h"
#include "engine/Listen.h"
#include "engine/TakeTap.h"
#include "engine/TimingCheck.h"
#include "engine/VoiceBridge.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

// The program's one realtime audio object. Everything it plays follows the producer's timeline: the
// session clock is the position of the beat sample being played. The audio thread never locks or
// allocates; the message thread steers it through the atomics below and the beat buffer and take tap.
class Engine : public juce::AudioIODeviceCallback,
               private ln::RunSink
{
public:
    using Listen = ln::Listen;

    explicit Engine (ln::VoiceBridge& bridge);

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    ln::BeatBuffer beatBuffer;   // message side under the controller's beat mutex
    ln::TakeTap takeTap;         // drained by the controller's tick
    ln::TimingCheck timingCheck; // while it runs, it owns the outputs

    // Message thread: hears this listen from its position on, or nothing; the old one is destroyed here.
    void setListen (std::unique_ptr<Listen> listen);

    // Controls, written by the message thread; each takes effect from the next block.
    std::atomic<bool> recording { false };
    std::atomic<bool> micMutedForTake { false };
    std::atomic<int> latencySamples { 0 };
    std::atomic<float> outputGain { 1.0f };
    std::atomic<bool> mixMuted { false };
    std::atomic<bool> songMuted { false };     // silences the beat and incoming stream B
    std::atomic<bool> metronomeOn { true };
    std::atomic<bool> countInOn { true };
    std::atomic<float> metronomeLevel { 0.45f };

    // Readings for the message thread.
    std::atomic<double> deviceRate { 48000.0 };
    std::atomic<float> inputPeak { 0.0f };     // take it by exchanging with 0
    std::atomic<double> currentPpq { 0.0 };
    std::atomic<bool> countInActive { false };
    std::atomic<double> listenPpq { -1.0 };   // where listening back stands; negative when nothing plays

private:
    static constexpr int chunkLength = 4096;

    // How much audio an incoming voice stream buffers before it sounds, and where it is cut back.
    struct VoiceWindow
    {
        double highSeconds;
        double lowSeconds;
    };
    static constexpr VoiceWindow streamAWindow { 0.25, 0.04 };
    static constexpr VoiceWindow streamBWindow { 0.30, 0.06 };

    void beatRunPlayed (const ln::BeatRun& run) noexcept override;

    void meterAndForwardMicrophone (const float* input, int numSamples) noexcept;
    int playCountIn (int numSamples) noexcept;
    bool countInDue() noexcept;
    void applyGain (float* const* outputs, int numOutputs, int numSamples, float gain) noexcept;
    void mixIncomingVoice (ln::VoiceBridge::Incoming& stream, const VoiceWindow& window, std::atomic<float>* peak,
                           float* const* outputs, int numOutputs, int numSamples, float gain) noexcept;
    void forwardMix (const float* const* outputs, int numOutputs, int numSamples) noexcept;
    void playListen (float* const* outputs, int numOutputs, int numSamples, float gain) noexcept;

    ln::VoiceBridge& voiceBridge;
    ln::BarHistory barHistory;
    ln::ClickTrack clickTrack;
    std::array<float, chunkLength> scratch {};
    double lastPlayedPpq = -1.0;
    std::unique_ptr<Listen> listen;
    std::atomic<int> listenGuard { 0 };   // the audio thread skips listening back while the message thread swaps

    // What the outputs played lately, for the microphone, which hears them a round trip late. After a
    // jump or a replay its first samples answer other audio: they belong to no part of the new run's
    // take. After silence they are the run's lead-in, as after the count-in.
    class HeardRun
    {
    public:
        void silence (int count) noexcept { silent += count; contiguous = false; leadIn = false; owed = 0; }
        void otherAudio() noexcept { silent = 0; contiguous = false; leadIn = false; owed = 0; }
        void countIn() noexcept { silent = 0; contiguous = false; leadIn = true; owed = 0; }
        // A run of beat from `position`: how many of its first samples answer other audio.
        int beat (int64_t position, int count, int64_t latency) noexcept
        {
            const auto follows = leadIn || (contiguous && position == next);
            const auto answeringOther = follows ? owed : std::max<int64_t> (latency - silent, 0);
            const auto skipped = (int) std::min<int64_t> (answeringOther, count);
            owed = answeringOther - skipped;
            silent = 0;
            contiguous = true;
            leadIn = false;
            next = position + count;
            return skipped;
        }

    private:
        int64_t silent = 1 << 30;   // at start, silence for as long as can matter
        int64_t next = 0;
        int64_t owed = 0;           // samples of the run still to come that answer other audio
        bool contiguous = false;
        bool leadIn = false;
    };

    // Valid during one block, for the runs the beat reports.
    const float* blockInput = nullptr;
    bool takeThisBlock = false;
    int beatPlayedInBlock = 0;
    HeardRun heard;
};
