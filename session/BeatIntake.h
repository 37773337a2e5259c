#pragma once

#include "engine/BeatBuffer.h"
#include "engine/LiveBeat.h"
#include "engine/StoredBeat.h"
#include "engine/StoredBeatFeeder.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ln
{
// Where the beat enters the beat buffer: live beat messages from any thread (the relay's on the
// message thread, UDP's on its receiver thread) and a cloud session's stored beat from the tick.
// Every use of the decoder and the buffer's message side happens under one mutex, taken here only.
class BeatIntake
{
public:
    BeatIntake (BeatBuffer& buffer, const std::atomic<double>& deviceRate);

    // A beat message (a chunk or the producer's stop) as it came; any thread.
    void receive (const void* data, size_t size, BeatPath path, double nowMs);

    // The stream yielded nothing: ask the producer to restart it. Called outside the mutex, on the
    // thread whose message found the stall.
    std::function<void()> onRestartRequest;
    // A start message came over the relay; called under the mutex.
    std::function<void()> onRelayStart;

    // The UDP path gave up lost packets: the decoder waits for a new start, asked for at once.
    void restartAfterGap (double nowMs);

    // The live pieces played since the previous call, for the main-mix peaks.
    std::vector<Piece> takeDecodedLog();

    // A cloud session's beat: playback from a position, false when the beat holds no such position.
    bool playStored (std::shared_ptr<const StoredBeat> beat, double fromPpq);
    void stopStored();
    void feedStored (double nowMs);

    BeatPath currentPath() const { return liveBeat.currentPath(); }
    int beatRestarts() const { return liveBeat.beatRestarts; }

private:
    BeatBuffer& beatBuffer;
    const std::atomic<double>& deviceRate;

    std::mutex mutex;
    LiveBeat liveBeat;
    StoredBeatFeeder storedBeatFeeder;
    bool restartDue = false;   // under the mutex
};
} // namespace ln
