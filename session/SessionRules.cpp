/*
 * Holds the small decisions a session applies over time: how much beat to buffer, when to ask for
 * another stream quality, what a timing check or relay error tells the artist, and where track
 * levels and peaks belong on the song's quarter-note line. The free functions work from their
 * arguments alone. The classes compare each call with what earlier calls left behind, so their
 * results depend on being called regularly and in order.
 */
#include "session/SessionRules.h"

#include "engine/TimingCheck.h"

#include <cmath>
#include <utility>

namespace ln
{
double beatCushionSeconds (bool beatOverUdp, double rttMs)
{
    if (! beatOverUdp || rttMs <= 0.0)
        return 0.25;
    // Twice the round trip plus 40 ms: 100 ms gives 0.24 s. Round trips up to 40 ms stay at 0.12 s
    // and those from 180 ms at 0.40 s.
    return juce::jlimit (0.12, 0.40, 2.0 * rttMs / 1000.0 + 0.04);
}

void BeatQualityControl::startSession()
{
    *this = BeatQualityControl();
    // High enough to pass both waits in evaluate(), 10 and 60, which a plain reset to 0 would
    // impose.
    sinceChange = 1000;
}

std::optional<bool> BeatQualityControl::evaluate (int newUniqueReceived, int newLost)
{
    // The window is a ring of the last five evaluations; the sixth overwrites the first.
    window[(size_t) (evaluations % (int) window.size())] = { newUniqueReceived, newLost };
    ++evaluations;
    ++sinceChange;

    int received = 0, lost = 0;
    for (const auto& slot : window)
    {
        received += slot.received;
        lost += slot.lost;
    }
    // Too few packets to judge by. The clean run keeps its length here, while the window and the
    // time since the last change have already moved on.
    if (received < 100)
        return std::nullopt;

    const auto lossRatio = (double) lost / (double) received;
    // The ratio is lost to received, not to the total. With 500 received, 11 lost (0.022) ends the
    // clean run, but only more than 40 lost asks for a more robust stream.
    goodRun = lossRatio > 0.02 ? 0 : goodRun + 1;

    std::optional<bool> askBetter;
    if (lossRatio > 0.08 && sinceChange >= 10)
    {
        ++qualityStep;
        askBetter = false;
    }
    else if (qualityStep > 0 && goodRun >= 60 && sinceChange >= 60)
    {
        --qualityStep;
        askBetter = true;
    }
    // Both counts restart after a request. The wait of 10 evaluations outlasts the five-slot
    // window, so losses from before the change can't cause a second request.
    if (askBetter)
        goodRun = sinceChange = 0;
    return askBetter;
}

TimingOutcome timingOutcome (std::optional<int> measured, bool clapMode, double deviceRate)
{
    if (! measured)
        return { std::nullopt,
                 clapMode ? "The timing check couldn't hear your claps. Clap louder, right on each click, and try again."
                          : "The timing check couldn't hear the clicks. Hold an earbud or earcup right against the mic, "
                            "or clap along instead." };
    return { clapMode ? TimingCheck::clapAdjusted (*measured, deviceRate) : *measured, {} };
}

juce::String relayErrorNotice (const juce::String& message, bool fatal)
{
    const auto sentence = message.substring (0, 1).toUpperCase() + message.substring (1);
    return sentence + (fatal ? "." : ". Reconnecting\u2026");
}

void TrackLevelHistory::clear()
{
    maps.clear();
    last = -1.0;
}

void TrackLevelHistory::update (const wire::TracksState& state)
{
    if (! state.playing)
    {
        last = -1.0;
        return;
    }
    const auto now = state.position;
    // A first report, a standstill, a step back or a jump of two quarter notes or more raises only
    // the tick at the new position, so a loop or a moved playhead doesn't paint the stretch
    // between.
    if (last < 0.0 || now - last <= 0.0 || now - last >= 2.0)
        last = now;

    const auto firstTick = (int) std::floor (last * peakTicksPerQuarter);
    const auto lastTick = (int) std::floor (now * peakTicksPerQuarter);
    for (const auto& track : state.tracks)
    {
        auto& map = maps[track.name];
        for (int tick = firstTick; tick <= lastTick; ++tick)
            raisePeak (map, tick, track.level);
    }
    last = now;
}

double transportRequestDeadlineMs (double nowMs, double beatDelaySeconds)
{
    return nowMs + (beatDelaySeconds + 0.02) * 1000.0 + 6000.0;
}
} // namespace ln

namespace ln
{
void MainMix::add (const Piece& piece)
{
    // The last argument is quarter notes per sample: 120 bpm at 48000 Hz gives 120 / 2880000, or
    // one quarter note in 24000 samples.
    addToPeakMap (map, piece.audio.getArrayOfReadPointers(), piece.audio.getNumChannels(), piece.audio.getNumSamples(),
                  piece.startPpq, piece.bpm / (piece.sampleRate * 60.0));
    tempo = piece.bpm;
    beatsPerBar = piece.numerator;
    beatUnit = piece.denominator;
    ++changeCount;
}

void PlaybackStart::beatFrom (double ppq)
{
    if (! wasPlaying && ! firstHeard)
        firstHeard = ppq;
}

void PlaybackStart::tick (bool playing, double currentPpq)
{
    // Taking the position also empties it, so the next stop can note a new one. Only the change
    // from stopped to playing moves the start.
    if (playing && ! wasPlaying)
        start = std::exchange (firstHeard, std::nullopt).value_or (currentPpq);
    wasPlaying = playing;
}
} // namespace ln
