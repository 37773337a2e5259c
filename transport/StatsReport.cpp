/*
 * Builds the statistics message as JSON text. readUdpFigures() copies the link's and receiver's
 * figures into StatsInputs, the caller supplies the other fields, and statsMessage() turns samples
 * and seconds into whole milliseconds as it writes them out.
 */
#include "transport/StatsReport.h"

#include "common/StrictJson.h"
#include "transport/BeatUdpReceiver.h"

#include <cmath>
#include <limits>

namespace ln
{
namespace
{
// 2.5 gives 2 and 3.5 gives 4; infinity and not-a-number give 0.
int rounded (double value)
{
    // The default rounding mode takes halves to the even neighbour.
    if (! std::isfinite (value))
        return 0;
    const double whole = std::nearbyint (value);
    // Clamped before the cast, because converting a double outside int's range is undefined.
    return static_cast<int> (juce::jlimit<double> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), whole));
}

int millisecondsOf (double samples, double sampleRate)
{
    // 512 samples at 48000 Hz are 10.67 ms, reported as 11. Without a sample rate the answer is 0
    // instead of a division by zero.
    return sampleRate > 0.0 ? rounded (samples * 1000.0 / sampleRate) : 0;
}
} // namespace

void readUdpFigures (const BeatUdpReceiver& receiver, StatsInputs& into)
{
    into.udpAlive = receiver.isRelayAlive();
    into.udpRttMs = receiver.udpRttMs();
    into.direct = receiver.isDirectAlive();
    into.directRttMs = receiver.directRttMs();
    // The counters are atomics read one after another while the link may be running, so they need
    // not all belong to the same moment.
    into.udpReceived = receiver.udpReceived;
    into.udpLost = receiver.udpLost;
    into.udpAskedAgain = receiver.udpAskedAgain;
    into.udpGaps = receiver.udpGaps;
    into.udpDuplicates = receiver.udpDuplicates;
}

double levelDelaySeconds (int level, double baseDelaySeconds)
{
    // Starts at level 1, hence the index clamped - 1; levels outside 0 to 4 take the nearest end.
    constexpr double above[] = { 0.5, 1.0, 2.0, 4.0 };
    const int clamped = juce::jlimit (0, 4, level);
    return clamped == 0 ? baseDelaySeconds : above[clamped - 1];
}

juce::String statsMessage (const StatsInputs& in)
{
    auto* stats = new juce::DynamicObject();
    // The var holds a counted reference, so the object is freed when the function returns.
    const juce::var statsValue (stats);
    const auto put = [stats] (const char* key, const juce::var& value) { stats->setProperty (key, value); };

    // DynamicObject keeps properties in the order they were set, so the order of these calls is
    // the fixed order of the keys.
    put ("app", "artist " + in.version);
    put ("os", in.os);
    put ("beatPath", in.beatOverUdp ? "udp" : "tcp");
    put ("udpAlive", in.udpAlive);
    put ("udpRttMs", rounded (in.udpRttMs));
    put ("direct", in.direct);
    put ("directRttMs", rounded (in.directRttMs));
    put ("smallestCushionMs", rounded (in.baseDelaySeconds * 1000.0));
    put ("udpReceived", in.udpReceived);
    put ("udpLost", in.udpLost);
    put ("udpAskedAgain", in.udpAskedAgain);
    put ("udpGaps", in.udpGaps);
    put ("udpDuplicates", in.udpDuplicates);
    put ("beatRestarts", in.beatRestarts);
    put ("level", in.level);
    // A fixed 20 ms is added to the target: level 2 reports (1.0 + 0.02) * 1000 = 1020.
    put ("delayMs", rounded ((levelDelaySeconds (in.level, in.baseDelaySeconds) + 0.02) * 1000.0));
    put ("bufferedMs", millisecondsOf (static_cast<double> (in.bufferedSamples), in.sampleRate));
    put ("underruns", in.underruns);
    put ("cutOuts", in.cutOuts);
    put ("cutOutsAtMost", in.cutOutsAtMost);
    put ("overflows", in.overflows);
    put ("recording", in.recording);
    put ("takePiecesSent", in.takePiecesSent);
    put ("takePiecesWaiting", in.takePiecesWaiting);
    put ("takePiecesLost", in.takePiecesLost);
    put ("takesUncompressed", in.takesUncompressed);
    put ("sampleRate", in.sampleRate);
    put ("latencyMs", millisecondsOf (in.latencySamples, in.sampleRate));
    put ("latencyMeasured", in.latencyMeasured);
    put ("voice", in.voice);

    auto* message = new juce::DynamicObject();
    const juce::var messageValue (message);
    message->setProperty ("stats", statsValue);
    return jsonText (messageValue, true);
}

} // namespace ln
