#pragma once

#include "relay/WebSocket.h"
#include "voice/JanusMessages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace ln::call
{

// One Janus session over one WebSocket: requests that wait for their answer from any thread but
// the socket's, and everything else Janus says handed to the owner. The owner's handlers run on
// the socket's threads, so they must not wait for an answer themselves.
class JanusSignalling
{
public:
    struct Handlers
    {
        std::function<void (const janus::Answer&)> onEvent;   // what no request waits for
        std::function<void()> onLost;                           // the socket or the session is gone
    };

    explicit JanusSignalling (Handlers handlers);
    ~JanusSignalling();

    // Opens the socket and creates a session; false when either fails within the limit.
    bool open (const juce::String& endpoint, std::chrono::milliseconds limit);
    void close();
    bool isLost() const noexcept { return lost; }

    // Sends a request on the session (and on the handle unless it is 0) and waits for its final
    // answer: for a plugin message the event after Janus's acknowledgement. Nothing when the time
    // runs out or the connection is lost.
    std::optional<janus::Answer> request (juce::var body, juce::int64 handle, std::chrono::milliseconds limit);
    // Sends without waiting.
    void send (juce::var body, juce::int64 handle);

private:
    struct Waiting
    {
        bool wantsEvent = false;
        std::optional<janus::Answer> answer;
    };

    std::string stamp (juce::var& body, juce::int64 handle);
    void received (const juce::String& text);
    void markLost();

    Handlers handlers;
    std::atomic<juce::int64> session { 0 };
    std::atomic<bool> lost { false };
    std::atomic<std::uint32_t> nextTransaction { 1 };
    const juce::String transactionPrefix;

    std::mutex lock;
    std::condition_variable answered;
    std::map<std::string, Waiting> waiting;

    WebSocket socket;   // last: its threads end before the rest goes
};

} // namespace ln::call
