#pragma once

#include "engine/FloatFifo.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace ln
{

// Where the audio engine and the voice room meet: FIFOs and a few atomics, nothing else.
class VoiceBridge
{
public:
    static constexpr int fifoCapacity = 65536;

    // One stream of voice audio coming in from the room.
    struct Incoming
    {
        FloatFifo fifo { fifoCapacity };
        std::atomic<bool> streaming { false };   // sounding; restarts only once enough audio is buffered
    };

    explicit VoiceBridge (juce::String remoteIdentity);

    const juce::String remoteIdentity;

    FloatFifo micOut { fifoCapacity };
    FloatFifo mixOut { fifoCapacity };
    Incoming incomingA;
    Incoming incomingB;

    // Device rate as last seen by each engine path.
    std::atomic<double> micRate { 48000.0 };
    std::atomic<double> mixRate { 48000.0 };
    std::atomic<double> incomingRate { 48000.0 };

    // Peak meters: the engine raises them, the reader takes them by exchanging with 0.
    std::atomic<float> micPeak { 0.0f };
    std::atomic<float> incomingPeak { 0.0f };

    // The call's side.
    enum State : int { idle = 0, connecting = 1, connected = 2, failed = 3 };

    std::atomic<bool> sendMicrophone { false };   // written by the controller every tick
    std::atomic<int> voiceState { idle };
    std::atomic<bool> remotePresent { false };
    std::atomic<bool> echoControl { true };       // echo cancellation on the microphone
    // When the producer's "music" last carried an audible sample, on the room's clock; negative: never.
    std::atomic<juce::int64> lastIncomingMusicMs { -1 };
};

// Raises a peak meter that a reader on another thread may reset at any time.
void raisePeak (std::atomic<float>& meter, float value) noexcept;

} // namespace ln
