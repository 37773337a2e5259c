/*
 * Turns beat fragments from the link into whole messages for onMessage, and breaks in the stream
 * into calls of onGap. Packets enter through handlePacket() and time through tick(); both work on
 * the one buffer under receiverLock, collect their results in locals and hand them on after the
 * lock is released. tick() also sends the requests for missing packets.
 */
#include "transport/BeatUdpReceiver.h"

namespace ln
{
double askDelayMs (bool beatDirect, double directRttMs, double udpRttMs)
{
    const double rtt = beatDirect && directRttMs > 0.0 ? directRttMs : udpRttMs;
    // A round trip of 150 ms gives 50 - 5 = 45 ms; one of 60 ms is raised from 20 to 30 and gives
    // 25. The result stays within 25 to 95 ms.
    return juce::jlimit (30.0, 100.0, rtt / 3.0) - 5.0;
}

BeatUdpReceiver::BeatUdpReceiver (Clock clock, Resolver resolver) : UdpLink (std::move (clock), std::move (resolver)) {}

BeatUdpReceiver::~BeatUdpReceiver() { stop(); }

void BeatUdpReceiver::resetStream()
{
    const std::lock_guard lock (receiverLock);
    buffer.reset();
}

void BeatUdpReceiver::handlePacket (uint8_t type, const uint8_t* data, int length)
{
    if (type != udp::beatData)
        return;
    const auto fragment = udp::readBeatFragment (data, length);
    if (! fragment)
        return;

    udp::ReorderBuffer::Messages complete;
    int gaps = 0;
    {
        const std::lock_guard lock (receiverLock);
        ++udpReceived;
        // add() tells only whether it took the fragment, so skips and new missing marks are read
        // off as differences of the running counters.
        const int skippedBefore = buffer.skipped(), marksBefore = buffer.missingMarks();
        if (! buffer.add (*fragment, now(), complete))
            ++udpDuplicates;
        gaps = buffer.skipped() - skippedBefore;
        udpGaps += gaps;
        // Counts numbers at the moment they are marked missing; one that arrives later stays
        // counted.
        udpLost += buffer.missingMarks() - marksBefore;
    }
    handOn (gaps > 0, complete);
}

void BeatUdpReceiver::tick (double nowMs)
{
    const double delay = askDelayMs (isBeatDirect(), directRttMs(), udpRttMs());
    udp::ReorderBuffer::Messages complete;
    std::vector<uint32_t> asks;
    int gaps = 0;
    int32_t stream = 0;
    {
        const std::lock_guard lock (receiverLock);
        const int skippedBefore = buffer.skipped();
        buffer.expire (nowMs, delay, giveUpMs, complete, asks);
        gaps = buffer.skipped() - skippedBefore;
        udpGaps += gaps;
        stream = buffer.stream();
    }
    handOn (gaps > 0, complete);
    if (! asks.empty())
        askAgain (stream, asks);
}

void BeatUdpReceiver::handOn (bool gap, const udp::ReorderBuffer::Messages& complete) const
{
    // One call however many numbers were skipped, and ahead of the messages completed in the same
    // round.
    if (gap && onGap)
        onGap();
    if (onMessage)
        for (const auto& message : complete)
            onMessage (message);
}

void BeatUdpReceiver::askAgain (int32_t stream, const std::vector<uint32_t>& sequences)
{
    udpAskedAgain += static_cast<int> (sequences.size());
    auto packet = udp::askAgainPacket (identity(), stream, sequences);
    // Asks follow the beat's own way back when the direct path is up, else go through the relay.
    if (! sendDirect (packet))
        writeToRelay (packet);
}

} // namespace ln
