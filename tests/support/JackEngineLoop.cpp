/*
 * Runs the engine inside a JUCE device on a live JACK server and offers what a test needs around
 * it: child processes, port wiring, timing checks and an output meter. Audio arrives on the
 * device's thread, passes through the engine and is then metered, while the test's thread polls
 * for results. The wiring client is separate from the device's, so connections can be changed
 * without touching the engine. open() has to succeed before a check can receive audio.
 */
#include "tests/support/JackEngineLoop.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <chrono>
#include <thread>

extern char** environ;

namespace ln::test
{

// The condition is tested before the clock, so it gets at least one try even with a limit of 0. It
// is not called again once it has returned true, which suits conditions that consume what they
// report.
bool waitFor (const std::function<bool()>& condition, double timeLimitSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeLimitSeconds);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

bool JackClientProcess::start (const juce::StringArray& command, const juce::String& readyLine, int timeLimitMs)
{
    int pipeEnds[2];
    if (command.isEmpty() || pipe (pipeEnds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child writes both streams into the one pipe and drops its copy of the reading end.
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
    std::vector<std::string> words;
    for (const auto& word : command)
        words.push_back (word.toStdString());
    // The pointers refer into the strings in words, so they are taken only after that vector is
    // complete: growing it could move the strings.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);
    const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    // With the parent's writing end closed, read can report end of output once the child's side
    // closes.
    close (pipeEnds[1]);
    output = pipeEnds[0];
    if (spawned != 0)
    {
        // Marks that there is no child, so the destructor signals nothing; it still closes the
        // pipe.
        pid = -1;
        return false;
    }
    if (readyLine.isEmpty())
        return true;
    // Lines before the ready line are consumed here and don't come back from nextLine.
    while (const auto line = nextLine (timeLimitMs))
        if (line->startsWith (readyLine))
            return true;
    return false;
}

std::optional<juce::String> JackClientProcess::nextLine (int timeLimitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeLimitMs);
    for (;;)
    {
        // One read may bring several lines or part of one. Complete lines already held are handed
        // out without waiting, and the rest stays in unread for later calls.
        const auto newline = unread.find ('\n');
        if (newline != std::string::npos)
        {
            auto line = juce::String::fromUTF8 (unread.data(), (int) newline);
            unread.erase (0, newline + 1);
            return line;
        }
        // Recomputed each round, so output arriving in fragments can't stretch the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now());
        pollfd ready { output, POLLIN, 0 };
        if (left.count() <= 0 || poll (&ready, 1, (int) left.count()) <= 0)
            return std::nullopt;
        char buffer[256];
        const auto got = read (output, buffer, sizeof buffer);
        // Zero means the output has ended; a last line without a newline is not returned.
        if (got <= 0)
            return std::nullopt;
        unread.append (buffer, (size_t) got);
    }
}

JackClientProcess::~JackClientProcess()
{
    if (output >= 0)
        close (output);
    // A pid of 0 or -1 must not reach kill, which would then signal the whole process group or
    // every process it may.
    if (pid <= 0)
        return;
    // Asked to end, a JACK client leaves the server's graph cleanly; killed, it would stall the
    // server's cycles until the server notices.
    kill (pid, SIGTERM);
    // Polls without blocking, and reaps the child when it has ended within five seconds.
    const auto ended = waitFor ([this] { return waitpid (pid, nullptr, WNOHANG) == pid; }, 5.0);
    if (! ended)
    {
        kill (pid, SIGKILL);
        // SIGKILL can't be ignored, so this wait only reaps the child and leaves no zombie.
        waitpid (pid, nullptr, 0);
    }
}

JackEngineLoop::JackEngineLoop()
{
    // Without a running server this yields null rather than launching one; open() reports that,
    // and the wiring methods check for it.
    wiring = jack_client_open ("loop-wiring", JackNoStartServer, nullptr);
    if (wiring != nullptr)
        jack_activate (wiring);
    engine.metronomeOn = false;
    engine.countInOn = false;
}

JackEngineLoop::~JackEngineLoop()
{
    // The callback goes before the device and while this object is still whole, since the device's
    // thread calls into it and the engine.
    manager.removeAudioCallback (this);
    manager.closeAudioDevice();
    if (wiring != nullptr)
        jack_client_close (wiring);
}

juce::String JackEngineLoop::open()
{
    if (wiring == nullptr)
        return "no JACK server";
    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", "JACK");
    state.setAttribute ("audioOutputDeviceName", "system");
    state.setAttribute ("audioInputDeviceName", "system");
    // One input and two outputs. The final false forbids falling back to a default device, so a
    // missing JACK device shows up as a failure.
    auto error = manager.initialise (1, 2, &state, false);
    if (error.isEmpty() && manager.getCurrentAudioDevice() == nullptr)
        error = "no audio device opened";
    if (error.isEmpty())
        manager.addAudioCallback (this);
    return error;
}

void JackEngineLoop::reopen()
{
    // The callback stays registered with the manager, so the engine is told of the stop and the
    // new start.
    manager.closeAudioDevice();
    manager.restartLastAudioDevice();
}

bool JackEngineLoop::connect (const juce::String& from, const juce::String& to)
{
    if (wiring == nullptr)
        return false;
    const auto result = jack_connect (wiring, from.toRawUTF8(), to.toRawUTF8());
    // A connection that already exists counts as success, so wiring the same pair twice is
    // harmless.
    return result == 0 || result == EEXIST;
}

bool JackEngineLoop::disconnect (const juce::String& from, const juce::String& to)
{
    return wiring != nullptr && jack_disconnect (wiring, from.toRawUTF8(), to.toRawUTF8()) == 0;
}

void JackEngineLoop::disconnectInput()
{
    if (wiring == nullptr)
        return;
    if (auto* port = jack_port_by_name (wiring, input))
        jack_port_disconnect (wiring, port);
}

JackEngineLoop::Check JackEngineLoop::runCheck (bool clapMode, double timeLimitSeconds)
{
    Check check;
    const auto started = std::chrono::steady_clock::now();
    engine.timingCheck.start (clapMode, engine.deviceRate);
    // Analysis runs on this thread and only after the recording has finished. On a timeout delay
    // stays empty, while seconds still holds the time spent.
    check.finished = waitFor ([this] { return engine.timingCheck.takeFinished(); }, timeLimitSeconds);
    if (check.finished)
        check.delay = engine.timingCheck.analyse();
    check.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    return check;
}

int JackEngineLoop::reportedLatency()
{
    auto* device = manager.getCurrentAudioDevice();
    // Adds both directions, the round trip as the device reports it; with no device open it is 0.
    return device == nullptr ? 0 : device->getInputLatencyInSamples() + device->getOutputLatencyInSamples();
}

int JackEngineLoop::xruns()
{
    auto* device = manager.getCurrentAudioDevice();
    return device == nullptr ? 0 : device->getXRunCount();
}

void JackEngineLoop::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                       float* const* outputs, int numOutputs, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext& context)
{
    // The engine fills the outputs first, so the meter sees this block's finished audio.
    engine.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
    if (numOutputs < 1)
        return;
    // Only the first output is metered, by magnitude: a block ranging from -0.8 to 0.5 counts as
    // 0.8.
    const auto range = juce::FloatVectorOperations::findMinAndMax (outputs[0], numSamples);
    ln::raisePeak (outputPeak, std::max (std::abs (range.getStart()), std::abs (range.getEnd())));
}

void JackEngineLoop::audioDeviceAboutToStart (juce::AudioIODevice* device) { engine.audioDeviceAboutToStart (device); }

void JackEngineLoop::audioDeviceStopped() { engine.audioDeviceStopped(); }

} // namespace ln::test
