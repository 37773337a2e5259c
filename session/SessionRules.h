#pragma once

#include "relay/BinaryMessages.h"

#include "engine/PeakMap.h"
#include "engine/Piece.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <optional>

// Small rules the controller's tick applies, each kept apart so it can be tested on its own.
namespace ln
{
// Joins the relay on the first tick of a live session, then every 2 s while it stays down.
class RejoinSchedule
{
public:
    void startLive() { count = ticksBetweenJoins - 1; }

    // One tick while live with the relay down; true when a join is due.
    bool tickWhileDown() { return ++count % ticksBetweenJoins == 0; }

private:
    static constexpr int ticksBetweenJoins = 40;
    int count = 0;
};

// Seconds of beat the buffer holds at its lowest level: twice the UDP round trip plus a margin,
// within bounds, when the beat comes over UDP; a fixed cushion over the relay.
double beatCushionSeconds (bool beatOverUdp, double rttMs);

// Asks the producer for a more robust beat stream while packets are lost, and for a better one
// again after a clean minute. Evaluated once a second.
class BeatQualityControl
{
public:
    // Counters since the previous evaluation; a value when a request is due: true asks for a better stream.
    std::optional<bool> evaluate (int newUniqueReceived, int newLost);

    // A new live session starts from the best stream and may change it at once.
    void startSession();
    int step() const { return qualityStep; }

private:
    struct Slot
    {
        int received = 0, lost = 0;
    };
    std::array<Slot, 5> window {};
    int evaluations = 0;
    int qualityStep = 0;
    int goodRun = 0;
    int sinceChange = 0;
};

// What a finished timing check leaves: the delay to store, or nothing and the notice of its mode.
struct TimingOutcome
{
    std::optional<int> latencySamples;
    juce::String notice;
};
TimingOutcome timingOutcome (std::optional<int> measured, bool clapMode, double deviceRate);

// The producer's text for a relay failure, as the artist reads it.
juce::String relayErrorNotice (const juce::String& message, bool fatal);

// Each producer track's level over the quarter notes its playhead passed while playing.
class TrackLevelHistory
{
public:
    void update (const wire::TracksState& state);
    void clear();

    const std::map<juce::String, PeakMap>& levels() const { return maps; }
    double lastPosition() const { return last; }

private:
    std::map<juce::String, PeakMap> maps;
    double last = -1.0;
};

// A transport request shows as pending until the producer's transport confirms it or this passes.
double transportRequestDeadlineMs (double nowMs, double beatDelaySeconds);
} // namespace ln

namespace ln
{
// The producer's beat as the song view draws it: its peaks, and the tempo and metre of its latest
// piece. The tempo is 0 until a piece has told it.
class MainMix
{
public:
    void add (const Piece& piece);
    void clearPeaks() { map.clear(); }

    const PeakMap& peaks() const { return map; }
    double bpm() const { return tempo; }
    int numerator() const { return beatsPerBar; }
    int denominator() const { return beatUnit; }
    double barLengthPpq() const { return beatsPerBar * 4.0 / beatUnit; }
    int changes() const { return changeCount; }

private:
    PeakMap map;
    double tempo = 0.0;
    int beatsPerBar = 4, beatUnit = 4, changeCount = 0;
};

// Where the band says playback started: the first beat position that came after a stop, taken
// when the beat starts to play (the engine's position if none came).
class PlaybackStart
{
public:
    // A beat piece as it came; only the first while the beat is stopped counts.
    void beatFrom (double ppq);
    void tick (bool playing, double currentPpq);
    double position() const { return start; }

private:
    std::optional<double> firstHeard;
    double start = 0.0;
    bool wasPlaying = false;
};
} // namespace ln
