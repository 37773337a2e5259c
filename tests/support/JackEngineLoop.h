#pragma once

// The engine on a real JACK server, opened through JUCE's JACK device as the program opens it
// ("system" in and out, 1 input and 2 outputs), with a libjack client of its own that wires the
// program's ports into loops, and the tests' JACK clients (delay line, clapper) run as processes.

#include "engine/Engine.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ln::test
{

// One of the tests' JACK clients, or Debian's, run as a child process until destroyed, which asks it to end.
class JackClientProcess
{
public:
    // Starts the program and waits up to the time limit for a line that starts with `readyLine`, if one is given.
    bool start (const juce::StringArray& command, const juce::String& readyLine, int timeLimitMs = 10000);
    // The next line of its output, or nothing when it ended or the time limit passed.
    std::optional<juce::String> nextLine (int timeLimitMs);
    JackClientProcess() = default;
    JackClientProcess (const JackClientProcess&) = delete;
    JackClientProcess& operator= (const JackClientProcess&) = delete;
    ~JackClientProcess();

private:
    pid_t pid = -1;
    int output = -1;   // its stdout and stderr
    std::string unread;
};

class JackEngineLoop : private juce::AudioIODeviceCallback
{
public:
    static constexpr const char* output = "Lumenook Artist:out_1";
    static constexpr const char* input = "Lumenook Artist:in_1";

    JackEngineLoop();
    ~JackEngineLoop() override;

    // Opens the device; empty, or why not.
    juce::String open();
    // Closes and opens the device again, as a change of device setup does.
    void reopen();

    bool connect (const juce::String& from, const juce::String& to);
    bool disconnect (const juce::String& from, const juce::String& to);
    // Leaves nothing connected to the program's input.
    void disconnectInput();

    struct Check
    {
        bool finished = false;       // the recording completed within the time limit
        std::optional<int> delay;    // what the analysis found
        double seconds = 0.0;        // from start to the analysis' result
    };
    // Runs a check to its end on the engine, as the controller does: start, wait for done, analyse.
    Check runCheck (bool clapMode, double timeLimitSeconds = 30.0);

    // The largest output magnitude since the last call.
    float takeOutputPeak() noexcept { return outputPeak.exchange (0.0f); }
    int reportedLatency();
    // The cycles the server has missed since the device opened: a missed cycle moves JACK's clock
    // without the program's, so sample-exact figures taken across one mean nothing.
    int xruns();

    VoiceBridge bridge { "producer" };
    Engine engine { bridge };
    juce::AudioDeviceManager manager;

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    jack_client_t* wiring = nullptr;
    std::atomic<float> outputPeak { 0.0f };
};

// Waits, polling, up to the time limit for the condition; true if it held.
bool waitFor (const std::function<bool()>& condition, double timeLimitSeconds);

} // namespace ln::test
