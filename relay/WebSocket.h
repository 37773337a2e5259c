#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ln
{

// One WebSocket connection at a time. Sends from any thread; delivers on the message thread.
// Every open and close starts a new generation: nothing of an older connection reaches the owner.
class WebSocket
{
public:
    struct Address
    {
        bool secure = false;
        juce::String host;
        juce::String path;   // always begins with "/"; a query stays in it
        std::uint16_t port = 0;
    };

    // ws:// or wss:// (scheme in any case); nothing when the address is bad.
    static std::optional<Address> parseAddress (const juce::String& url);

    WebSocket();
    ~WebSocket();
    WebSocket (const WebSocket&) = delete;
    WebSocket& operator= (const WebSocket&) = delete;

    std::function<void (const juce::MemoryBlock&)> onBinary;
    std::function<void (const juce::String&)> onText;
    std::function<void (const juce::String& reason)> onLost;

    void open (const juce::String& url);
    bool sendText (const juce::String& text);
    bool sendBinary (const juce::MemoryBlock& message);
    void close();

    bool isOpen() const;
    int queuedCount() const;

    // Trusts only the authorities in this PEM file instead of the system's store, for tests
    // against a test authority; an empty File goes back to the system's store. Verification
    // itself always stays on. Applies from the next open.
    void trustOnlyAuthoritiesIn (const juce::File& pemFile);

    // A server silent this long with its connection open is pinged; silent as long again, not even
    // answering the ping, it counts as lost. Half-open connections (after sleep, a network change)
    // end this way. Shorter than the default only for tests. Applies from the next open.
    static constexpr std::chrono::milliseconds defaultSilenceLimit { 15000 };
    void setSilenceLimit (std::chrono::milliseconds);

    // Names the subprotocol the handshake asks for; some servers answer only their own. Applies from
    // the next open.
    void requestSubprotocol (const juce::String& name);

    // For owners that run on a thread of their own and must not wait on the message thread: the
    // callbacks then run on the connection's own threads, possibly two at once, and may still be
    // running when close returns (never once the socket is destroyed); a bad address is reported
    // before open returns. Applies from the next open.
    void deliverOnNetworkThreads (bool);

    struct Impl;

private:
    bool enqueue (bool binary, std::string bytes);

    std::shared_ptr<Impl> impl;
};

} // namespace ln
