/*
 * Feeds one BeatBuffer from live messages or a stored beat, holding one mutex while messages are
 * decoded, the piece log is taken or stored pieces are fed. A restart asked for during decoding is
 * only noted, then passed on once the lock is released. Stored playback starts in playStored and
 * moves on with each feedStored call.
 */
#include "session/BeatIntake.h"

namespace ln
{
BeatIntake::BeatIntake (BeatBuffer& buffer, const std::atomic<double>& rate)
    : beatBuffer (buffer), deviceRate (rate), liveBeat (buffer, rate)
{
    liveBeat.onRestartRequest = [this] { restartDue = true; };
    liveBeat.onRelayStart = [this] {
        if (onRelayStart)
            onRelayStart();
    };
}

void BeatIntake::restartAfterGap (double nowMs)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        liveBeat.restartAfterGap (nowMs);
    }
    if (onRestartRequest)
        onRestartRequest();
}

void BeatIntake::receive (const void* data, size_t size, BeatPath path, double nowMs)
{
    bool askForRestart = false;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        liveBeat.receive (static_cast<const uint8_t*> (data), size, path, nowMs);
        // Reads and clears the flag under the lock, so one stall leads to one request.
        askForRestart = std::exchange (restartDue, false);
    }
    // Sending may wait on the socket's queue: never with the beat held up behind it.
    if (askForRestart && onRestartRequest)
        onRestartRequest();
}

std::vector<Piece> BeatIntake::takeDecodedLog()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return liveBeat.takeDecodedLog();
}

bool BeatIntake::playStored (std::shared_ptr<const StoredBeat> beat, double fromPpq)
{
    // Runs before the lock below because it takes the same non-recursive mutex. Playback has
    // therefore stopped even when the seek fails and this returns false.
    stopStored();
    const auto cursor = beat != nullptr ? beat->seek (fromPpq) : std::nullopt;
    if (! cursor)
        return false;
    const std::lock_guard<std::mutex> lock (mutex);
    storedBeatFeeder.start (std::move (beat), *cursor);
    return true;
}

void BeatIntake::stopStored()
{
    const std::lock_guard<std::mutex> lock (mutex);
    storedBeatFeeder.stop();
    beatBuffer.flush();
}

void BeatIntake::feedStored (double nowMs)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (storedBeatFeeder.isPlaying())
        storedBeatFeeder.feed (beatBuffer, deviceRate, nowMs);
}
} // namespace ln
