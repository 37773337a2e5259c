#pragma once

#include "session/BeatIntake.h"
#include "transport/BeatUdpReceiver.h"

#include <functional>
#include <utility>

// The rules of the controller's steps for the UDP path, kept apart so they can be tested on their own.
namespace ln
{
// The beat over UDP enters where the relay's does: the receiver's complete messages while the
// producer's messages are taken, its given-up gaps as a restart of the stream; a start message over
// the relay makes the receiver forget what it was putting in order.
void connectUdpBeat (BeatUdpReceiver& receiver, BeatIntake& intake, std::function<bool()> accepting);

// The round trip the beat cushion follows: the direct path's while the beat comes that way and that
// time is known, else the relay's.
double cushionRoundTripMs (bool beatDirect, double directRttMs, double udpRttMs);

// What the beat receiver's cumulative counters added since the previous look: unique packets
// received (received less duplicates) and packets found missing.
class UdpCounterSteps
{
public:
    std::pair<int, int> take (int received, int duplicates, int lost);

private:
    int uniqueBefore = 0;
    int lostBefore = 0;
};
} // namespace ln
