/*
 * Tracks what was asked of the producer's transport. request() changes nothing; sent() must follow
 * once the message is out, and a matching report, the deadline or a newly chosen bar then ends the
 * wait.
 */
#include "session/TransportControl.h"

#include "session/SessionRules.h"

#include <algorithm>

namespace ln
{
TransportControl::Request TransportControl::request (bool play, double barLengthPpq) const
{
    // Bar 3 with four quarter notes to the bar starts at 8.0. A stop never carries resume.
    return { play, play && resume, startPpq (barLengthPpq) };
}

void TransportControl::sent (bool play, double nowMs, double beatDelaySeconds)
{
    // A stop that went out makes the next play resume; a play that went out uses that up.
    resume = ! play;
    askedToPlay = play;
    pending = Pending { play, transportRequestDeadlineMs (nowMs, beatDelaySeconds) };
}

void TransportControl::producerTransport (bool playing)
{
    if (pending && pending->play == playing)
        pending.reset();
}

void TransportControl::tick (double nowMs)
{
    if (pending && nowMs >= pending->deadlineMs)
        pending.reset();
}

void TransportControl::chooseStartBar (int chosen)
{
    bar = std::max (1, chosen);
    resume = false;
    pending.reset();
}
} // namespace ln
