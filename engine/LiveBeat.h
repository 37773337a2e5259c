#pragma once

#include "engine/BeatBuffer.h"
#include "engine/BeatDecoder.h"
#include "engine/DeviceRateConverter.h"
#include "engine/Piece.h"
#include "engine/StallWatchdog.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ln
{

// The two ways a live beat message arrives.
enum class BeatPath
{
    relay = 0,
    udp = 1
};

// The live beat: where every beat message from the relay and from UDP enters. It follows the path the
// latest start message came on, decodes, brings the audio to the device rate, pushes it into the beat
// buffer and keeps a log of it for the main-mix peaks, and asks for a restart when the stream stalls.
//
// Takes no lock. The caller holds the controller's beat mutex around every call (receive,
// takeDecodedLog), whichever thread it is on; the callbacks run inside receive, under that mutex, so
// they must not wait on anything that takes it.
class LiveBeat
{
public:
    static constexpr size_t decodedLogCapacity = 2000;
    // The log holds at most as many samples as the beat buffer, however long the pieces a stream makes.
    static constexpr int64_t decodedLogSamples = BeatBuffer::ringCapacity;

    LiveBeat (BeatBuffer& buffer, const std::atomic<double>& deviceRate);

    // The beat message entry point, with the time now (juce::Time::getMillisecondCounterHiRes). Returns
    // whether the message belongs to the beat (RSP2, RSPF, RSPO or a 5-byte RSBE), from either path.
    bool receive (const uint8_t* data, size_t size, BeatPath path, double nowMs);

    // The pieces played since the previous call, for the tick to draw the main-mix peaks.
    std::vector<Piece> takeDecodedLog();

    // The UDP path gave up packets for good: the stream waits for a new start, which the caller asks
    // the producer for (counted here).
    void restartAfterGap (double nowMs);

    BeatPath currentPath() const noexcept { return path.load(); }

    // The stream yields no audio: ask the producer to restart it (send RSBR over the relay).
    std::function<void()> onRestartRequest;
    // A start message came over the relay: the UDP receiver forgets its reordering state.
    std::function<void()> onRelayStart;

    std::atomic<int> beatRestarts { 0 };   // the "beatRestarts" statistic

private:
    void play (Piece&& piece, double nowMs);

    BeatBuffer& beatBuffer;
    const std::atomic<double>& deviceRate;
    BeatDecoder decoder;
    DeviceRateConverter converter;
    StallWatchdog watchdog;
    std::atomic<BeatPath> path { BeatPath::relay };
    std::vector<Piece> decodedLog;
    int64_t decodedLogLength = 0;
    bool producedAudio = false;
};

} // namespace ln
