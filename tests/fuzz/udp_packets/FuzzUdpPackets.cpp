// libFuzzer target: a run of UDP packets of every type ("LNU1" or not), each read by the packet
// readers and fed, with a clock that moves by the input's own steps, to the beat receiver and to a
// reorder buffer of its own whose bounds are checked after every packet and every round.
// Input: repeated [time step in ms, 1 byte][length, 2 bytes little-endian][packet].

#include "transport/BeatUdpReceiver.h"
#include "transport/ReorderBuffer.h"
#include "transport/UdpPackets.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void check (bool condition)
{
    if (! condition)
        std::abort();
}

void readEveryWay (const uint8_t* packet, int length)
{
    if (const auto f = ln::udp::readBeatFragment (packet, length))
    {
        check (f->count >= 1 && f->index < f->count);
        check (f->payloadBytes >= 0 && f->payloadBytes <= ln::udp::mostPayloadBytes);
        check (f->payload + f->payloadBytes == packet + length);
    }
    if (const auto ask = ln::udp::readAskAgain (packet, length))
    {
        // What is read writes back the same bytes, header included.
        const juce::MemoryBlock id (packet + ln::udp::identityOffset, ln::udp::identityBytes);
        const auto again = ln::udp::askAgainPacket (id, ask->stream, ask->sequences);
        check (again.getSize() == static_cast<size_t> (length) && std::memcmp (again.getData(), packet, again.getSize()) == 0);
    }
    if (ln::udp::echoedTime (packet, length))
        check (length >= ln::udp::timedPacketBytes);
}

void checkBounds (const ln::udp::ReorderBuffer& buffer, const ln::udp::ReorderBuffer::Messages& delivered)
{
    check (buffer.pendingCount() <= ln::udp::ReorderBuffer::mostAhead + 1);
    check (buffer.missingCount() <= ln::udp::ReorderBuffer::mostAhead);
    for (const auto& message : delivered)
        check (message.getSize() <= ln::udp::ReorderBuffer::mostMessageBytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    double nowMs = 1000.0;
    ln::BeatUdpReceiver receiver ([&nowMs] { return nowMs; });
    int handedOn = 0;
    receiver.onMessage = [&handedOn] (const juce::MemoryBlock&) { ++handedOn; };
    ln::udp::ReorderBuffer buffer;
    ln::udp::ReorderBuffer::Messages delivered;
    std::vector<uint32_t> asks;

    while (size >= 3)
    {
        nowMs += data[0] * 20.0;
        const auto length = std::min<size_t> (size - 3, static_cast<size_t> (data[1] | (data[2] << 8)));
        const auto* packet = data + 3;
        const int n = static_cast<int> (length);
        data += 3 + length;
        size -= 3 + length;

        readEveryWay (packet, n);
        if (ln::udp::hasHeader (packet, n))
            receiver.handlePacket (packet[4], packet, n);
        receiver.tick (nowMs);

        delivered.clear();
        asks.clear();
        if (const auto f = ln::udp::readBeatFragment (packet, n))
            buffer.add (*f, nowMs, delivered);
        buffer.expire (nowMs, 25.0, ln::BeatUdpReceiver::giveUpMs, delivered, asks);
        check (asks.size() <= static_cast<size_t> (ln::udp::mostAsksPerPacket));
        checkBounds (buffer, delivered);
    }
    check (receiver.udpDuplicates <= receiver.udpReceived);
    check (receiver.udpGaps >= 0 && receiver.udpLost >= 0 && receiver.udpAskedAgain >= 0);
    return 0;
}
