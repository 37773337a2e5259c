#include "devstack/producer/UdpBeatSender.h"

#include <algorithm>

namespace devstack
{

namespace
{
template <typename T>
void append (juce::MemoryBlock& packet, T value)
{
    packet.append (&value, sizeof (T));
}

juce::MemoryBlock beatPacket (const juce::MemoryBlock& id, int32_t stream, uint32_t seq, uint32_t oldest,
                              int index, int count, const void* payload, size_t bytes)
{
    juce::MemoryBlock packet ("LNU1", 4);
    append (packet, ln::udp::beatData);
    uint8_t identity[ln::udp::identityBytes] = {};
    id.copyTo (identity, 0, sizeof (identity));
    packet.append (identity, sizeof (identity));
    append (packet, stream);
    append (packet, seq);
    append (packet, oldest);
    append (packet, static_cast<uint16_t> (index));
    append (packet, static_cast<uint16_t> (count));
    packet.append (payload, bytes);
    return packet;
}

juce::MemoryBlock randomKey()
{
    juce::MemoryBlock key (ln::udp::identityBytes);
    juce::Random::getSystemRandom().fillBitsRandomly (key.getData(), key.getSize());
    return key;
}
} // namespace

// Streams are numbered from a random start, so that a producer started again is never taken for
// the old stream going backwards.
UdpBeatSender::UdpBeatSender() : stream (juce::Random::getSystemRandom().nextInt (1 << 30)) {}

UdpBeatSender::~UdpBeatSender() { stop(); }

void UdpBeatSender::queue (const juce::MemoryBlock& message, bool newStream)
{
    {
        const std::lock_guard lock (waitingLock);
        waiting.push_back ({ message, newStream });
    }
    if (const int port = boundPort(); port > 0)
        waker.write ("127.0.0.1", port, "w", 1);
}

void UdpBeatSender::offerDirect (const juce::MemoryBlock& key, const std::vector<ln::udp::Endpoint>& candidates)
{
    {
        const std::lock_guard lock (directLock);
        offeredKey = key;
        offeredCandidates = candidates;
    }
    applyDirect();
}

void UdpBeatSender::allowDirect (bool allowed)
{
    {
        const std::lock_guard lock (directLock);
        directAllowed = allowed;
    }
    applyDirect();
}

void UdpBeatSender::applyDirect()
{
    const std::lock_guard lock (directLock);
    if (directAllowed)
        setDirect (offeredKey, offeredCandidates);
    else
        setDirect (randomKey(), {});
}

// A link started again numbers a new stream, which the artist's receiver takes up afresh.
void UdpBeatSender::resetStream()
{
    ++stream;
    held.clear();
    nextSeq = 0;
    const std::lock_guard lock (waitingLock);
    waiting.clear();
}

bool UdpBeatSender::attack (const juce::String& kind, int times, int perSecond)
{
    if (! juce::StringArray { "count0", "index", "big", "short", "jump" }.contains (kind) || times < 1 || perSecond < 1)
        return false;
    const std::lock_guard lock (waitingLock);
    pendingAttack = Attack { kind, times, perSecond / 1000.0, -1.0, 0 };
    return true;
}

void UdpBeatSender::tick (double nowMs)
{
    std::vector<Waiting> taken;
    {
        const std::lock_guard lock (waitingLock);
        taken.swap (waiting);
        if (pendingAttack)
            attacking = std::exchange (pendingAttack, std::nullopt);
    }
    sendAttack (nowMs);
    for (const auto& each : taken)
    {
        if (each.newStream)
        {
            ++stream;
            nextSeq = 0;
            held.clear();
        }
        sendFragments (each.message);
    }
}

void UdpBeatSender::sendFragments (const juce::MemoryBlock& message)
{
    const auto* bytes = static_cast<const uint8_t*> (message.getData());
    const int size = static_cast<int> (message.getSize());
    const int count = std::max (1, (size + fragmentBytes - 1) / fragmentBytes);
    for (int index = 0; index < count; ++index)
    {
        const int from = index * fragmentBytes;
        const auto seq = nextSeq++;
        const auto oldest = held.empty() ? seq : held.front().first;
        auto packet = beatPacket (identity(), stream, seq, oldest, index, count, bytes + from,
                                  static_cast<size_t> (std::min (fragmentBytes, size - from)));
        sendPacket (packet);
        held.emplace_back (seq, std::move (packet));
        if (held.size() > heldPackets)
            held.pop_front();
    }
}

void UdpBeatSender::sendAttack (double nowMs)
{
    if (! attacking)
        return;
    if (attacking->startMs < 0.0)
        attacking->startMs = nowMs;
    const int due = (int) ((nowMs - attacking->startMs) * attacking->perMs) + 1 - attacking->sent;
    for (int i = 0; i < due && attacking->left > 0; ++i, ++attacking->sent, --attacking->left)
        sendPacket (hostilePacket (attacking->kind));
    if (attacking->left == 0)
        attacking.reset();
}

juce::MemoryBlock UdpBeatSender::hostilePacket (const juce::String& kind) const
{
    const uint8_t payload[1201] = {};
    const auto oldest = held.empty() ? nextSeq : held.front().first;
    if (kind == "count0")
        return beatPacket (identity(), stream, nextSeq, oldest, 0, 0, payload, 10);
    if (kind == "index")
        return beatPacket (identity(), stream, nextSeq, oldest, 3, 3, payload, 10);
    if (kind == "big")
        return beatPacket (identity(), stream, nextSeq, oldest, 0, 1, payload, sizeof (payload));
    if (kind == "jump")
        return beatPacket (identity(), stream, nextSeq + 0x80000000u, oldest, 0, 1, payload, 10);
    auto packet = beatPacket (identity(), stream, nextSeq, oldest, 0, 1, payload, 0);
    packet.setSize (28);
    return packet;
}

void UdpBeatSender::sendPacket (const juce::MemoryBlock& packet)
{
    ++packetsSent;
    if (! sendDirect (packet))
        writeToRelay (packet);
}

void UdpBeatSender::handlePacket (uint8_t type, const uint8_t* data, int length)
{
    const auto ask = type == ln::udp::askAgain ? ln::udp::readAskAgain (data, length) : std::nullopt;
    if (! ask)
        return;
    ++asksReceived;
    if (! answersAsks || ask->stream != stream)
        return;
    for (const auto seq : ask->sequences)
    {
        const auto found = std::find_if (held.begin(), held.end(), [seq] (const auto& entry) { return entry.first == seq; });
        if (found == held.end())
            continue;
        ++packetsResent;
        sendPacket (found->second);
    }
}

} // namespace devstack
