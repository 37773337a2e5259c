#pragma once

#include "engine/BarHistory.h"
#include "engine/BeatRun.h"
#include "engine/Piece.h"
#include "engine/TransportSegment.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace ln
{

// The figures the statistics report carries about the beat.
struct BeatStatistics
{
    int underruns = 0;
    int overflows = 0;
    int level = 0;
    int cutOuts = 0;
    int cutOutsAtMost = 0;
    double delayMs = 0.0;
    double bufferedMs = 0.0;
    double smallestCushionMs = 0.0;
};

// Jitter buffer for the producer's beat. The message side (push, producerStop, flush) is serialised by
// the caller's beat mutex; the audio side (ready, playBeat) takes no lock. They meet through FIFO
// indices and the atomics below.
class BeatBuffer
{
public:
    static constexpr int ringCapacity = 1 << 20;
    static constexpr int segmentCapacity = 1024;
    static constexpr int maxLevel = 4;

    BeatBuffer();

    // Message thread.
    bool push (const Piece& piece, double arrivalMs);
    void producerStop() noexcept;
    void flush() noexcept;

    // Audio thread.
    bool ready() noexcept;
    void playBeat (float* const* outputs, int numOutputs, int offset, int count,
                   BarHistory& history, RunSink& sink) noexcept;
    std::optional<TransportSegment> nextStartingSegment() const noexcept;
    bool isBetweenSegments() const noexcept { return remainingInSegment == 0; }

    // Any thread.
    bool isStalled() const noexcept;
    double cushionSeconds() const noexcept { return cushionAt (level); }
    double cushionAt (int cushionLevel) const noexcept;
    int numBuffered() const noexcept { return audioFifo.getNumReady(); }
    BeatStatistics statistics (double deviceRate) const noexcept;

    std::atomic<int> underruns { 0 };
    std::atomic<int> overflows { 0 };
    std::atomic<int> level { 0 };          // only rises during a session; the controller resets it
    std::atomic<int> cutOuts { 0 };
    std::atomic<int> cutOutsAtMost { 0 };
    std::atomic<double> stopPpqPublished { 0.0 };
    std::atomic<double> baseCushion { 0.25 };   // seconds at level 0, set by the controller
    std::atomic<bool> producerMarksStops { false };
    std::atomic<bool> flushRequest { false };
    std::atomic<bool> playing { false };
    std::atomic<bool> waiting { false };
    std::atomic<bool> examined { false };
    std::atomic<bool> resumeAfterCutOut { false };

private:
    void play (float* const* outputs, int numOutputs, int offset, int count,
               BarHistory& history, RunSink& sink) noexcept;
    void emptyOnRequest() noexcept;
    void examineRestart() noexcept;
    void takeNextSegment() noexcept;
    void readAudio (float* const* outputs, int numOutputs, int offset, int count) noexcept;
    void writeAudio (const Piece& piece) noexcept;
    void writeSegment (const TransportSegment& segment) noexcept;
    void raiseLevelForLateness (const Piece& piece, double arrivalMs) noexcept;
    void raiseLevelTo (int newLevel) noexcept;
    void noteRunningDry() noexcept;

    juce::AbstractFifo audioFifo { ringCapacity };
    juce::AbstractFifo segmentFifo { segmentCapacity };
    juce::AudioBuffer<float> audioRing { 2, ringCapacity };
    std::array<TransportSegment, segmentCapacity> segmentRing {};

    std::atomic<int> lastPieceLength { 536870912 };   // keeps playback from starting before the first push
    std::atomic<double> fifoRate { 48000.0 };

    // Audio thread only.
    TransportSegment current;
    int playedInSegment = 0;
    int remainingInSegment = 0;
    int levelAtStop = 0;
    bool replayDecided = false;
    int64_t stopSample = 0;
    double stopPpq = 0.0;

    // Message thread only.
    bool baselineValid = false;
    int64_t nextExpectedStart = 0;
    double minArrivalOffset = 0.0;
};

} // namespace ln
