#pragma once

#include "relay/RelayMessages.h"
#include "relay/WebSocket.h"

#include <atomic>
#include <functional>
#include <vector>

namespace ln
{

// The account token travels only under TLS, or to this machine, where the local stack runs.
bool tokenMayGoTo (const WebSocket::Address&);

// The artist's connection to a room on the relay. Callbacks run on the message thread.
class RelayClient
{
public:
    explicit RelayClient (juce::String role);

    std::function<void()> onJoined;   // first welcome in this room, not after a redirection
    std::function<void (bool present)> onPeer;
    std::function<void (const juce::MemoryBlock&)> onBinary;   // only while joined
    std::function<void (const juce::String& message, bool fatal)> onError;
    std::function<void (const juce::String& url, const juce::String& producer, const juce::String& artist)> onVoice;
    std::function<void (int secondsLeft, bool counting)> onHours;
    std::function<void (const juce::String& host, int port, const juce::MemoryBlock& id)> onUdp;
    std::function<void (bool up)> onUdpPeer;
    std::function<void (const juce::MemoryBlock& key, const std::vector<UdpEndpoint>& candidates)> onUdpDirect;

    juce::String who;
    juce::String name;
    const juce::String role;
    juce::String token;
    juce::String url;

    // Opens the relay address and asks for the room; a ticket replaces the token. A join of its own
    // starts afresh: a redirection before it no longer counts.
    void join (const juce::String& relayAddress, const juce::String& room, const juce::String& ticket);
    // Closes the socket: the artist is no longer in the room, and no producer is there for them.
    void close();
    void sendUdpLocal (const juce::String& address, int port);

    bool isJoined() const { return joined; }
    bool hasPeer() const { return peer; }
    bool wasMoved() const { return moved; }
    const juce::String& currentRoom() const { return room; }

private:
    juce::String room;
    bool moved = false;
    std::atomic<bool> joined { false };
    std::atomic<bool> peer { false };

public:
    // Declared last so that it goes first: no callback can reach a half-destroyed client.
    WebSocket webSocket;

private:
    void open (const juce::String& relayAddress, const juce::String& ticket);
    void handleText (const juce::String& text);
    void handle (const relay::Move&);
    void handle (const relay::Error&);
    void handle (const relay::Joined&);
    void handle (const relay::Voice&);
    void handle (const relay::Hours&);
    void handle (const relay::UdpDirect&);
    void handle (const relay::UdpPeer&);
    void handle (const relay::Presence&);
    void handle (std::monostate) {}

    void leave();
    void reportLost();
};

} // namespace ln
