#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ln::test
{

// A client frame as it is on the wire, read by hand from RFC 6455's layout.
struct WireFrame
{
    bool fin = false;
    int opcode = -1;
    bool masked = false;
    std::uint64_t length = 0;
    std::string payload;   // unmasked
};

// A WebSocket server on 127.0.0.1 that shares no code with the client: it answers one upgrade,
// then does only what the test asks, on the test's thread. It never answers a ping by itself.
class RawWebSocketServer
{
public:
    RawWebSocketServer();

    juce::String url() const;

    // Accepts one client and answers its upgrade request; false if none came in time.
    bool acceptAndUpgrade();
    // The client's next frame; nothing when none came in time or the client went away.
    std::optional<WireFrame> readFrame();
    bool sendText (const std::string& text);

private:
    std::string readBytes (std::size_t count);

    juce::StreamingSocket listener;
    std::unique_ptr<juce::StreamingSocket> peer;
};

} // namespace ln::test
