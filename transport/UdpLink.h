#pragma once

#include "transport/UdpPackets.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ln
{
namespace udp
{
struct Endpoint
{
    juce::String host;
    int port = 0;
};
} // namespace udp

// One UDP socket and its thread, "Lumenook UDP": hellos to the relay's UDP endpoint every 500 ms
// with the round trip from their replies, and a direct path to the producer's computer found by
// pinging the candidates the relay hands out. Checked packets go to the subclass.
//
// Two locks, never held together: the socket lock (the socket pointer and every write) and the
// peer lock (the direct path's key, candidates and adopted peer, and the relay's address).
// A subclass calls stop() in its own destructor, so that its hooks never run half destroyed.
class UdpLink : public juce::Thread
{
public:
    using Clock = std::function<double()>;   // milliseconds
    static double systemClock();
    // A host's IPv4 address as text: a literal address as it is, a name looked up; empty when none.
    using Resolver = std::function<juce::String (const juce::String&)>;
    static juce::String lookUpIpv4 (const juce::String& host);

    explicit UdpLink (Clock clock = systemClock, Resolver resolver = lookUpIpv4);
    ~UdpLink() override;

    // Message thread. Leaves the link stopped without an 8-byte id or a free port.
    void start (const juce::String& host, int port, const juce::MemoryBlock& id);
    void stop();
    // Only a key of exactly 8 bytes is taken; a new key forgets the adopted peer.
    void setDirect (const juce::MemoryBlock& key, const std::vector<udp::Endpoint>& candidates);

    bool isDirectAlive() const;
    // Puts the direct path's key into bytes 5 to 12; false, and nothing sent, unless the direct
    // path is alive and the write went out.
    bool sendDirect (juce::MemoryBlock packet);

    // For the statistics and the controller, without locks unless said.
    bool isRunning() const { return running; }
    bool isRelayAlive() const;   // running, and a hello reply less than 6000 ms old
    double lastRelayReplyMs() const { return lastRelayReply; }
    double udpRttMs() const { return udpRtt; }
    double lastDirectMs() const { return lastDirect; }
    double directRttMs() const { return directRtt; }
    bool isBeatDirect() const { return beatDirect; }
    int boundPort() const;                 // under the socket lock; 0 when stopped
    juce::String relayAddress() const;     // under the peer lock
    udp::Endpoint directPeer() const;      // under the peer lock

protected:
    virtual void resetStream() {}
    // A packet with the magic and at least a header; data is the whole packet.
    virtual void handlePacket (uint8_t type, const uint8_t* data, int length) = 0;
    virtual void tick (double nowMs) { juce::ignoreUnused (nowMs); }
    virtual bool helloFlag() const { return false; }

    double now() const { return clock(); }
    // Link's thread: under the socket lock, to the relay's host and port as given to start.
    void writeToRelay (const juce::MemoryBlock& packet);
    const juce::MemoryBlock& identity() const { return id; }

    // For the fuzzer: the link as start() leaves it running, but with neither socket nor thread, so
    // that nothing is written; the caller hands in what the thread would read, through received(),
    // and runs the rounds' tick() itself.
    void startWithoutSocket (const juce::String& host, int port, const juce::MemoryBlock& id);
    // A datagram as the thread reads it, from that sender: dropped without the header, else dispatched.
    void received (const uint8_t* data, int length, const juce::String& senderIp, int senderPort);

private:
    void reset (const juce::String& host, int port, const juce::MemoryBlock& id);
    void run() override;
    void sendHello (double nowMs);
    void pingRound (double nowMs);
    double pingInterval (double nowMs) const;
    void receiveRound();
    void dispatch (const uint8_t* data, int length, const juce::String& senderIp, int senderPort);
    void acceptHelloReply (const uint8_t* data, int length, const juce::String& senderIp);
    void acceptPingOrPong (const uint8_t* data, int length, const juce::String& senderIp, int senderPort);
    bool fromRelay (uint8_t type, const juce::String& senderIp, int senderPort) const;
    bool showsKey (const uint8_t* data, int length) const;
    bool directAliveAt (double nowMs) const;
    void write (const udp::Endpoint& to, const void* data, size_t size);

    const Clock clock;
    const Resolver resolve;

    juce::String relayHost;
    juce::String resolvedRelayHost;   // the link's thread
    double lastLookUp = -1e12;        // the link's thread
    juce::String relayIp;   // peer lock
    int relayPort = 0;
    juce::MemoryBlock id;

    std::unique_ptr<juce::DatagramSocket> socket;
    mutable std::mutex socketLock;
    mutable std::mutex peerLock;

    std::atomic<double> lastRelayReply { -1e12 };
    std::atomic<double> udpRtt { 0.0 };
    std::atomic<double> lastDirect { -1e12 };
    std::atomic<double> directRtt { 0.0 };
    std::atomic<double> directSetAt { -1e12 };
    std::atomic<bool> running { false };
    std::atomic<bool> beatDirect { false };

    juce::MemoryBlock key;                      // peer lock
    std::vector<udp::Endpoint> candidates;      // peer lock
    udp::Endpoint direct;                       // peer lock: the adopted peer

    uint8_t readBuffer[udp::mostPacketBytes] = {};
};

} // namespace ln
