#pragma once

#include "relay/WebSocket.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace ln::test
{

// The devstack relay program, started on a free port of 127.0.0.1 and ended with the test.
class RelayProcess
{
public:
    // More options for the relay's command line, such as its UDP side.
    explicit RelayProcess (const juce::StringArray& options = {});
    ~RelayProcess();

    juce::String url() const;
    int udpPort() const { return udp; }   // 0 without a UDP side

private:
    juce::String readLine();

    juce::ChildProcess process;
    int port = 0, udp = 0;
};

// One WebSocket to the relay that keeps what it receives: a producer, an artist or a control.
class RelayPeer
{
public:
    explicit RelayPeer (const juce::String& url);

    WebSocket socket;
    juce::Array<juce::var> texts;   // parsed JSON
    std::vector<juce::MemoryBlock> binaries;
    juce::StringArray losses;

    // Waits for a received text (from the given index on) that meets the condition; null if none came.
    const juce::var* waitFor (const std::function<bool (const juce::var&)>& condition, int from = 0);
    // Sends one JSON text and waits for the answer that meets the condition.
    const juce::var* sendAndWait (const juce::String& json, const std::function<bool (const juce::var&)>& answer);
};

// A producer that has opened the room with this session code.
struct Producer : RelayPeer
{
    Producer (const juce::String& url, const juce::String& code);
};

// The relay's control channel for tests.
struct RelayControl : RelayPeer
{
    explicit RelayControl (const juce::String& url);

    // Sends a command and waits for its answer; true when the relay carried it out.
    bool command (const juce::String& json);
};

} // namespace ln::test
