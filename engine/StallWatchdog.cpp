/*
 * Runs one wait per silence: audio clears it, a first silent message, a long pause or a start
 * message begins it, and a due request leaves it running.
 */
#include "engine/StallWatchdog.h"

namespace ln
{

bool StallWatchdog::restartDue (bool producedAudio, bool startMessage, double nowMs) noexcept
{
    auto due = false;
    if (producedAudio)
        silentSince.reset();
    else if (! silentSince || ! previousMessage || nowMs - *previousMessage > messageGapMs || startMessage)
        silentSince = nowMs;
    else if (nowMs - *silentSince > silentLimitMs && (! lastRequest || nowMs - *lastRequest > requestSpacingMs))
    {
        lastRequest = nowMs;
        due = true;
    }
    previousMessage = nowMs;
    return due;
}

} // namespace ln
