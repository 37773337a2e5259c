#pragma once

// Internals shared by the connection logic (WebSocket.cpp) and its network side (WebSocketLink.cpp).

#include "relay/WebSocket.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ln
{

struct Outgoing
{
    bool binary = false;
    std::string bytes;
};

// The network side of one connection: it connects, receives and sends on the reader thread.
class WebSocketLink
{
public:
    virtual ~WebSocketLink() = default;

    // Starts sending one message; the end of the send is reported by Connection::sendFinished.
    virtual void startSending (Outgoing message) = 0;

    // Ends every network operation at once; callable from any thread.
    virtual void stop() = 0;
};

// One of a connection's two threads, the network side or the writer.
struct ConnectionThread
{
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

struct WebSocket::Impl
{
    struct Connection;

    // What a connection takes from the socket's settings when it is opened.
    struct Options
    {
        juce::File trustedAuthorities;   // empty: the system's store
        std::chrono::milliseconds silenceLimit = defaultSilenceLimit;
        std::string subprotocol;   // empty: none asked for
        bool deliverOnNetworkThreads = false;
    };

    std::atomic<WebSocket*> owner { nullptr };
    std::atomic<std::uint32_t> generation { 0 };
    std::atomic<bool> openFlag { false };
    std::mutex lock;
    std::shared_ptr<Connection> current;
    Options options;

    // Every connection's threads, the current one's and older ones still ending, until joined.
    // Nothing of a connection may outlive the socket: a thread still freeing its TLS state while
    // the process ended raced the process's own teardown. Only the owner's thread touches them.
    std::vector<ConnectionThread> threads;
};

struct WebSocket::Impl::Connection
{
    Connection (std::weak_ptr<Impl> impl, std::uint32_t generation, Options options);

    const std::weak_ptr<Impl> impl;
    const std::uint32_t generation;
    const Options options;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Outgoing> queue;
    std::atomic<int> queuedCount { 0 };
    bool upgraded = false;
    bool closed = false;
    bool sending = false;
    juce::String sendError;
    std::shared_ptr<WebSocketLink> link;

    // Called by the network side.
    bool attach (std::shared_ptr<WebSocketLink>);   // false once closed
    void detach();
    bool markUpgraded();                            // false once closed
    void deliver (bool binary, std::string bytes);
    void lost (const juce::String& reason);
    void sendFinished (const juce::String& error);  // empty on success

    bool enqueue (Outgoing);
    bool close();   // true for the call that closed it
    bool isClosed();
    void runWriter();
};

// Runs the network side of a connection on the calling thread until it is closed or lost.
void runWebSocketLink (const std::shared_ptr<WebSocket::Impl::Connection>&, const WebSocket::Address&);

} // namespace ln
