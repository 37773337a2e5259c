#pragma once

#include "engine/BarHistory.h"
#include "engine/BeatBuffer.h"
#include "tests/support/EngineScenario.h"

#include <vector>

namespace ln::test
{

// Drives a beat buffer and its bar history the way the engine does, and keeps every run played.
class BeatPlayer : public RunSink
{
public:
    static constexpr int blockLength = 480;

    BeatPlayer() { history.prepare (48000.0); }

    void beatRunPlayed (const BeatRun& run) noexcept override { runs.push_back (run); }

    // Pushes contiguous on-time pieces covering [from, to).
    void pushBeat (int64_t from, int64_t to, int length = 960)
    {
        for (auto start = from; start < to; start += length)
        {
            const auto piece = beatPiece (start, (int) std::min<int64_t> (length, to - start));
            buffer.push (piece, onTimeArrivalMs (piece));
        }
    }

    void playBlock()
    {
        block.clear();
        buffer.playBeat (block.getArrayOfWritePointers(), 2, 0, blockLength, history, *this);
    }

    void playUntilDry()
    {
        const auto before = buffer.underruns.load();
        for (int i = 0; i < 100000 && buffer.underruns == before; ++i)
            playBlock();
    }

    // Plays until a run from the buffer itself follows; returns the runs of that stretch.
    std::vector<BeatRun> playUntilFresh()
    {
        runs.clear();
        for (int i = 0; i < 100000 && (runs.empty() || runs.back().fromReplay); ++i)
            playBlock();
        return runs;
    }

    BeatBuffer buffer;
    BarHistory history;
    juce::AudioBuffer<float> block { 2, blockLength };
    std::vector<BeatRun> runs;
};

inline constexpr int64_t samplesPerQuarter = 24000;   // 120 bpm at 48 kHz

} // namespace ln::test
