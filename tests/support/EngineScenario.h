#pragma once

#include "engine/Engine.h"
#include "engine/Piece.h"
#include "tests/support/FixedRateDevice.h"

#include <cstdint>
#include <vector>

namespace ln::test
{

// Beat audio whose every sample tells its position (never zero, exact in float), so a test can see
// which beat sample was played where.
float beatSampleAt (int64_t position, int channel) noexcept;

// A stereo beat piece of that audio, at 48 kHz unless told otherwise, its ppq following from 0 at sample 0.
Piece beatPiece (int64_t startSample, int length, double bpm = 120.0, int numerator = 4, int denominator = 4,
                 double sampleRate = 48000.0);

// The arrival time of a piece that came exactly when its media time says.
double onTimeArrivalMs (const Piece& piece) noexcept;

// A session played through the engine block by block: a take is recorded over the beat with a count-in
// and clicks, both incoming voice streams sound, and every few seconds the beat stops arriving until
// the engine runs dry, then resumes where it stopped, which gives a cut-out and a bar replay.
class EngineScenario
{
public:
    static constexpr double rate = 48000.0;
    static constexpr double secondsBetweenGaps = 6.0;

    explicit EngineScenario (int blockLength);

    // The message and voice threads' share of one block: feeding the beat and the voices, draining the take.
    void prepareBlock();

    // The audio callback alone.
    void runBlock() noexcept;

    Engine& engine() noexcept { return theEngine; }

    struct Observed
    {
        bool countIn = false;
        bool clockWentBack = false;
        bool voiceA = false;
        bool voiceB = false;
        int64_t tapSamples = 0;
    };
    const Observed& observed() const noexcept { return seen; }

private:
    void observeLastBlock();
    void feedBeat();
    void feedVoices();

    VoiceBridge bridge { "producer" };
    Engine theEngine { bridge };
    FixedRateDevice device { rate };
    juce::AudioBuffer<float> input, output;
    std::vector<float> voice;
    Piece piece;
    TakeTap::Block drained;
    int64_t nextBeatStart = 0;
    int64_t nextGap = 0;
    double lastPpq = 0.0;
    Observed seen;
};

} // namespace ln::test
