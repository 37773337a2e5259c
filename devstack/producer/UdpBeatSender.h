#pragma once

#include "transport/UdpLink.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace devstack
{

// The producer's side of the UDP path: the same link as the artist's (hellos to the relay, pings on
// the direct path), sending beat messages cut into numbered fragments, over the direct path while it
// is alive and through the relay otherwise, and sending again what the artist asks for.
class UdpBeatSender : public ln::UdpLink
{
public:
    static constexpr int fragmentBytes = 1200;
    static constexpr size_t heldPackets = 512;   // about 5 s of beat: beyond the artist's give-up

    UdpBeatSender();
    ~UdpBeatSender() override;

    // Any thread. A new stream numbers its fragments afresh, under a new stream number.
    void queue (const juce::MemoryBlock& message, bool newStream);

    // Message thread. The relay's key and the artist's addresses; while the direct path is switched
    // off the link holds a key of its own, so that both sides' pings fall on deaf ears.
    void offerDirect (const juce::MemoryBlock& key, const std::vector<ln::udp::Endpoint>& candidates);
    void allowDirect (bool allowed);
    std::atomic<bool> answersAsks { true };

    std::atomic<int> packetsSent { 0 }, asksReceived { 0 }, packetsResent { 0 };

    // A hostile sender on the beat's own stream and path, for the artist's tests: packets the artist
    // must refuse, `times` of them at `perSecond`. Kinds: "count0" (a fragment count of 0), "index"
    // (an index at the count), "big" (1201 bytes of payload), "short" (28 bytes), "jump" (a
    // sequence number 2^31 past the next one). False for an unknown kind.
    bool attack (const juce::String& kind, int times, int perSecond);

protected:
    void resetStream() override;
    void handlePacket (uint8_t type, const uint8_t* data, int length) override;
    void tick (double nowMs) override;

private:
    struct Waiting
    {
        juce::MemoryBlock message;
        bool newStream;
    };

    struct Attack
    {
        juce::String kind;
        int left = 0;
        double perMs = 0.0, startMs = 0.0;
        int sent = 0;
    };

    void sendFragments (const juce::MemoryBlock& message);
    void sendAttack (double nowMs);
    juce::MemoryBlock hostilePacket (const juce::String& kind) const;
    void sendPacket (const juce::MemoryBlock& packet);
    void applyDirect();

    std::mutex waitingLock;
    std::vector<Waiting> waiting;
    // A byte sent to the link's own port ends its wait on the socket, so that what is queued goes
    // out at once rather than at the end of the wait.
    juce::DatagramSocket waker { false };
    std::optional<Attack> pendingAttack;   // waiting lock

    std::optional<Attack> attacking;       // the link's thread

    std::mutex directLock;   // message thread against the link's start
    juce::MemoryBlock offeredKey;
    std::vector<ln::udp::Endpoint> offeredCandidates;
    bool directAllowed = true;

    // The link's thread only.
    int32_t stream = 0;
    uint32_t nextSeq = 0;
    std::deque<std::pair<uint32_t, juce::MemoryBlock>> held;
};

} // namespace devstack
