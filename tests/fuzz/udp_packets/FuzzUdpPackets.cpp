// libFuzzer target: a run of UDP packets of every type ("LNU1" or not), from the relay's address or
// from others, and the controller's calls between them (a direct path's key and candidates, a reset
// of the stream, a new start). Each packet goes through the link's own checks as if its socket had
// read it (the source, the key, hello replies, pings and pongs) to the beat receiver, whose tick
// follows with a clock that moves by the input's own steps. What reaches the receiver is checked
// against the link's rules and fed to a reorder buffer of its own whose bounds are checked.
// Input: repeated [what, 1 byte][time step, 1 byte][length, 2 bytes little-endian][packet].
// what & 7: 0 the relay's address and port, 1 the relay's address from another port, 2 and 3 two
// computers of the producer's, 4 a stranger; 5 sets the direct path with the packet as its key,
// 6 resets the stream, 7 starts again (what & 8: at a host name, else at the literal address; what &
// 16: a name that does not resolve). Time step: under 128 in ms, else (step - 128) × 40 ms.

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

constexpr int relayPort = 4000;
const juce::String relayIp = "127.0.0.1";
const ln::udp::Endpoint senders[] = {
    { relayIp, relayPort }, { relayIp, relayPort + 1 }, { "10.0.0.2", 5000 }, { "10.0.0.3", 6000 }, { "192.168.1.9", 7 },
};
const juce::MemoryBlock relayId ("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

// The receiver behind the link's checks, noting what got through them.
class Receiver : public ln::BeatUdpReceiver
{
public:
    using BeatUdpReceiver::BeatUdpReceiver;
    using UdpLink::received;
    using UdpLink::startWithoutSocket;

    void handlePacket (uint8_t type, const uint8_t* data, int length) override
    {
        ++handedOn;
        check (type == data[4] && ln::udp::hasHeader (data, length));
        BeatUdpReceiver::handlePacket (type, data, length);
    }

    int handedOn = 0;
};

juce::String resolve (const juce::String& host) { return host == "relay.test" ? relayIp : juce::String(); }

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

bool isSender (const ln::udp::Endpoint& e)
{
    for (const auto& s : senders)
        if (s.host == e.host && s.port == e.port)
            return true;
    return false;
}

// One packet from that sender through the link's checks, with what it may reach and change.
void receive (Receiver& receiver, const ln::udp::Endpoint& from, const uint8_t* packet, int n, const juce::MemoryBlock& key)
{
    const auto relayBefore = receiver.relayAddress();
    const bool fromRelay = relayBefore.isNotEmpty() ? from.host == relayBefore && from.port == relayPort
                                                    : n >= 5 && packet[4] == ln::udp::helloReply;
    const bool timed = n >= ln::udp::timedPacketBytes;
    const bool showsKey = key.getSize() == 8 && ln::udp::hasIdentity (packet, n, key);
    const int handedBefore = receiver.handedOn;

    receiver.received (packet, n, from.host, from.port);

    const bool handed = receiver.handedOn > handedBefore;
    const bool header = ln::udp::hasHeader (packet, n);
    const auto type = header ? packet[4] : 0;
    // The relay's own replies and the direct path's pings and pongs stay in the link; the rest
    // reaches the receiver from the relay once its address is known, or with the key.
    const bool linkOwn = fromRelay ? type == ln::udp::helloReply && timed
                                   : (type == ln::udp::ping || type == ln::udp::pong) && timed;
    const bool passes = fromRelay ? relayBefore.isNotEmpty() : showsKey;
    check (handed == (header && passes && ! linkOwn));
    if (handed && type == ln::udp::beatData)
        check (receiver.isBeatDirect() == ! fromRelay);
    // Only a reply sets the relay's address, to its sender's.
    if (receiver.relayAddress() != relayBefore)
        check (relayBefore.isEmpty() && fromRelay && type == ln::udp::helloReply && timed
               && receiver.relayAddress() == from.host);
    if (receiver.isDirectAlive())
        check (key.getSize() == 8 && isSender (receiver.directPeer()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    double nowMs = 100000.0;
    Receiver receiver ([&nowMs] { return nowMs; }, resolve);
    receiver.onMessage = [] (const juce::MemoryBlock& m) { check (m.getSize() <= ln::udp::ReorderBuffer::mostMessageBytes); };
    receiver.startWithoutSocket (relayIp, relayPort, relayId);
    juce::MemoryBlock key;
    ln::udp::ReorderBuffer buffer;
    ln::udp::ReorderBuffer::Messages delivered;
    std::vector<uint32_t> asks;

    while (size >= 4)
    {
        const int what = data[0];
        nowMs += data[1] < 128 ? data[1] : (data[1] - 128) * 40.0;
        const auto length = std::min<size_t> (size - 4, static_cast<size_t> (data[2] | (data[3] << 8)));
        const auto* packet = data + 4;
        const int n = static_cast<int> (length);
        data += 4 + length;
        size -= 4 + length;

        readEveryWay (packet, n);
        const int handedBefore = receiver.handedOn;
        switch (what & 7)
        {
            case 5:
                receiver.setDirect (juce::MemoryBlock (packet, length), { senders[2], senders[3] });
                if (length == 8)
                    key = juce::MemoryBlock (packet, length);
                break;
            case 6:
                receiver.resetStream();
                break;
            case 7:
                receiver.startWithoutSocket ((what & 8) == 0 ? relayIp : (what & 16) == 0 ? "relay.test" : "gone.test",
                                             relayPort, relayId);
                key.reset();
                break;
            default:
                receive (receiver, senders[what & 7], packet, n, key);
        }

        receiver.tick (nowMs);
        check (receiver.udpRttMs() >= 0.0 && receiver.udpRttMs() < 10000.0);
        check (receiver.directRttMs() >= 0.0 && receiver.directRttMs() < 10000.0);

        delivered.clear();
        asks.clear();
        if (receiver.handedOn > handedBefore)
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
