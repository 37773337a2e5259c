#pragma once

#include "engine/BeatBuffer.h"
#include "engine/DeviceRateConverter.h"
#include "engine/StoredBeat.h"

#include <memory>
#include <optional>

namespace ln
{

// Plays a stored beat into the beat buffer from the controller's tick, keeping about a second buffered,
// and marks the producer's stop at the end of the run. Takes no lock: the caller holds the
// controller's beat mutex around every call.
class StoredBeatFeeder
{
public:
    static constexpr double bufferedSeconds = 1.0;
    static constexpr double readSeconds = 0.02;

    // Stored playback on, from the cursor (found with StoredBeat::seek); the buffer should be flushed first.
    void start (std::shared_ptr<const StoredBeat> beat, StoredBeat::Cursor from);
    void stop() noexcept { playing = false; }
    bool isPlaying() const noexcept { return playing; }

    // The tick's step: tops the buffer up, with arrival times that follow the beat's own clock from now.
    void feed (BeatBuffer& buffer, double deviceRate, double nowMs);

private:
    std::shared_ptr<const StoredBeat> beat;
    StoredBeat::Cursor cursor;
    bool playing = false;
    DeviceRateConverter converter;
    std::optional<double> clockBaseMs;
};

} // namespace ln
