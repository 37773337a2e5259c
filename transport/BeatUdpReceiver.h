#pragma once

#include "transport/ReorderBuffer.h"
#include "transport/UdpLink.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace ln
{
// The wait before asking again for a missing packet: a third of the round trip, within 30 and
// 100 ms, less 5 ms. The direct path's round trip counts while the beat comes that way.
double askDelayMs (bool beatDirect, double directRttMs, double udpRttMs);

// The producer's beat over UDP: fragments put back in order, missing ones asked for again until
// they arrive or 3000 ms pass, complete messages handed on. The callbacks run on the link's thread,
// never under the receiver lock.
class BeatUdpReceiver : public UdpLink
{
public:
    static constexpr double giveUpMs = 3000.0;

    explicit BeatUdpReceiver (Clock clock = systemClock, Resolver resolver = lookUpIpv4);
    ~BeatUdpReceiver() override;

    std::function<void (const juce::MemoryBlock&)> onMessage;
    std::function<void()> onGap;

    // Never reset; read without the lock by the statistics.
    std::atomic<int> udpReceived { 0 };
    std::atomic<int> udpAskedAgain { 0 };
    std::atomic<int> udpGaps { 0 };
    std::atomic<int> udpDuplicates { 0 };
    std::atomic<int> udpLost { 0 };

    // Also called by the controller when a beat stream starts over the relay.
    void resetStream() override;
    void handlePacket (uint8_t type, const uint8_t* data, int length) override;
    void tick (double nowMs) override;

private:
    void handOn (bool gap, const udp::ReorderBuffer::Messages& complete) const;
    void askAgain (int32_t stream, const std::vector<uint32_t>& sequences);

    std::mutex receiverLock;
    udp::ReorderBuffer buffer;
};

} // namespace ln
