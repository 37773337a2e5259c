/*
 * Decides when statistics are due and collects them at that moment from the objects the controller
 * owns. StatsReporter asks its schedule on each tick, and only a due tick with a welcome reads the
 * sources, builds the message and sends it. Nothing is kept between reports except the schedule's
 * two counts.
 */
#include "session/StatsSteps.h"

#include "app/AppInfo.h"

namespace ln
{
bool StatsSchedule::tick (int cutOuts)
{
    // A changed count uses up the tick without resetting the run: after 150 quiet ticks and one
    // cut-out, 50 more quiet ticks are still needed.
    if (cutOuts != cutOutsSeen)
    {
        cutOutsSeen = cutOuts;
        return false;
    }
    return ++unchangedTicks % unchangedTicksBetween == 0;
}

StatsInputs gatherStats (const StatsSources& from)
{
    StatsInputs in;
    in.version = appInfo::version;
    in.os = juce::SystemStats::getOperatingSystemName();
    in.beatOverUdp = from.beat.currentPath() == BeatPath::udp;
    readUdpFigures (from.udp, in);
    in.beatRestarts = from.beat.beatRestarts();

    const auto& engine = from.engine;
    const auto& buffer = engine.beatBuffer;
    in.baseDelaySeconds = buffer.baseCushion;
    in.level = buffer.level;
    in.bufferedSamples = buffer.numBuffered();
    in.underruns = buffer.underruns;
    in.cutOuts = buffer.cutOuts;
    in.cutOutsAtMost = buffer.cutOutsAtMost;
    in.overflows = buffer.overflows;

    in.recording = engine.recording;
    in.takePiecesSent = from.pieces.piecesSent();
    in.takePiecesWaiting = from.pieces.piecesWaiting();
    in.takePiecesLost = from.pieces.piecesLost();
    in.takesUncompressed = from.settings.takesUncompressed();
    in.sampleRate = engine.deviceRate;
    in.latencySamples = engine.latencySamples;
    in.latencyMeasured = from.devices.latencyMeasured();
    in.voice = from.voice.voiceState;
    return in;
}

StatsReporter::StatsReporter (StatsSources sources, Send sender) : from (sources), send (std::move (sender)) {}

void StatsReporter::tick (bool welcomed)
{
    // The schedule must stand first: after a false welcomed, && would skip it and the count would
    // stop. A report that falls due without a welcome is dropped, not postponed.
    if (schedule.tick (from.engine.beatBuffer.cutOuts) && welcomed)
        send (statsMessage (gatherStats (from)));
}
} // namespace ln
