#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace ln
{
class BeatUdpReceiver;

// Everything the statistics message reports, as its sources give it; the message derives the rest.
struct StatsInputs
{
    juce::String version;           // the program's
    juce::String os;                // juce::SystemStats::getOperatingSystemName()
    bool beatOverUdp = false;
    bool udpAlive = false;
    double udpRttMs = 0.0;
    bool direct = false;
    double directRttMs = 0.0;
    double baseDelaySeconds = 0.0;  // the beat buffer's level-0 target
    int udpReceived = 0;
    int udpLost = 0;
    int udpAskedAgain = 0;
    int udpGaps = 0;
    int udpDuplicates = 0;
    int beatRestarts = 0;
    int level = 0;                  // the beat buffer's, 0 to 4
    int64_t bufferedSamples = 0;
    int underruns = 0;
    int cutOuts = 0;
    int cutOutsAtMost = 0;
    int overflows = 0;
    bool recording = false;
    int takePiecesSent = 0;
    int takePiecesWaiting = 0;
    int takePiecesLost = 0;
    bool takesUncompressed = false;
    double sampleRate = 0.0;        // the device's
    int latencySamples = 0;
    bool latencyMeasured = false;
    int voice = 0;                  // 0 idle, 1 connecting, 2 connected, 3 failed
};

// The UDP link's health and the beat receiver's counters.
void readUdpFigures (const BeatUdpReceiver& receiver, StatsInputs& into);

// The level's target delay in seconds: the base delay at level 0, then 0.5, 1, 2 and 4 s.
double levelDelaySeconds (int level, double baseDelaySeconds);

// {"stats":{...}} on one line, the keys in their fixed order; times and ratios rounded to the
// nearest integer, halves to the even one.
juce::String statsMessage (const StatsInputs& in);

} // namespace ln
