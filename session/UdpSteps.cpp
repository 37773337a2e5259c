/*
 * Joins the UDP receiver and the beat intake by callbacks in both directions, and derives the
 * figures the controller takes from the UDP path. The callbacks hold references, so both objects
 * must outlive their use.
 */
#include "session/UdpSteps.h"

namespace ln
{
namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

void connectUdpBeat (BeatUdpReceiver& receiver, BeatIntake& intake, std::function<bool()> accepting)
{
    // The receiver's thread: its messages meet the relay's only inside the beat intake.
    receiver.onMessage = [&intake, accepting = std::move (accepting)] (const juce::MemoryBlock& message) {
        // Asked anew for each message, so a change in acceptance takes effect at once.
        if (accepting())
            intake.receive (message.getData(), message.getSize(), BeatPath::udp, nowMs());
    };
    receiver.onGap = [&intake] { intake.restartAfterGap (nowMs()); };
    intake.onRelayStart = [&receiver] { receiver.resetStream(); };
}

double cushionRoundTripMs (bool beatDirect, double directRttMs, double udpRttMs)
{
    // A direct time of 0 means it isn't known yet.
    return beatDirect && directRttMs > 0.0 ? directRttMs : udpRttMs;
}

std::pair<int, int> UdpCounterSteps::take (int received, int duplicates, int lost)
{
    // Totals of 105 received with 5 duplicates, then 210 with 8, give 100 and then 102 new unique
    // packets.
    const int unique = received - duplicates;
    const std::pair<int, int> steps { unique - uniqueBefore, lost - lostBefore };
    uniqueBefore = unique;
    lostBefore = lost;
    return steps;
}
} // namespace ln
