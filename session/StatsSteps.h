#pragma once

#include "app/AudioDevices.h"
#include "app/SettingsStore.h"
#include "engine/Engine.h"
#include "engine/VoiceBridge.h"
#include "session/BeatIntake.h"
#include "takes/PieceQueue.h"
#include "transport/BeatUdpReceiver.h"
#include "transport/StatsReport.h"

#include <functional>

// The controller's statistics for the relay: when they are due and where each value comes from.
namespace ln
{
// The statistics go out on every 200th tick on which the beat's cut-out count stayed as it was:
// every 10 s with a steady beat. A tick with a cut-out sends the beat condition instead.
class StatsSchedule
{
public:
    static constexpr int unchangedTicksBetween = 200;

    // One tick with the cut-out count now; true when the statistics are due.
    bool tick (int cutOuts);

private:
    int cutOutsSeen = 0;
    int unchangedTicks = 0;
};

// The objects the statistics read, as the controller owns them.
struct StatsSources
{
    const BeatIntake& beat;          // the beat's path and its restarts
    const BeatUdpReceiver& udp;      // the link's health and the receiver's counters
    const Engine& engine;            // the beat buffer, the take flag, the device rate and the latency
    const PieceQueue& pieces;
    const SettingsStore& settings;   // the take quality
    const AudioDevices& devices;     // whether the latency was measured on the set-up in use
    const VoiceBridge& voice;
};

StatsInputs gatherStats (const StatsSources& from);

// Sends the statistics message on the ticks it is due, and only while the producer has welcomed
// the artist on the current connection; the schedule counts on whether welcomed or not.
class StatsReporter
{
public:
    using Send = std::function<void (const juce::String&)>;

    StatsReporter (StatsSources sources, Send send);

    // One controller tick.
    void tick (bool welcomed);

private:
    const StatsSources from;
    const Send send;
    StatsSchedule schedule;
};
} // namespace ln
