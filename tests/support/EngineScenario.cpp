/*
 * Plays one engine session a block at a time against a stub device, with numbered beat samples and
 * steady sine tones as input. The caller alternates prepareBlock and runBlock: the first records
 * what the previous block left in the engine and tops up its buffers, the second makes the audio
 * callback consume them. Sample positions count from 0 through the whole session, so pieces, gaps
 * and arrival times all derive from nextBeatStart.
 */
#include "tests/support/EngineScenario.h"

#include <cmath>

namespace ln::test
{

namespace
{
    constexpr int pieceLength = 960;    // 20 ms, as the producer sends them
    constexpr double feedAheadSeconds = 0.5;

    void fillSine (float* samples, int count, double cyclesPerSample, float amplitude)
    {
        for (int i = 0; i < count; ++i)
            samples[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * i);
    }
}

float beatSampleAt (int64_t position, int channel) noexcept
{
    // The remainder runs from 0 to 996, so values lie between 1/2048 and 997/2048 (about 0.487)
    // and repeat every 997 samples: position 996 gives 997/2048, position 997 gives 1/2048 again.
    const auto value = (float) (position % 997 + 1) / 2048.0f;
    return channel == 0 ? value : -value;
}

Piece beatPiece (int64_t startSample, int length, double bpm, int numerator, int denominator, double sampleRate)
{
    Piece made;
    made.startSample = startSample;
    // At 48 kHz and 120 bpm, sample 96000 gives 96000 * 120 / 2880000 = 4 quarter notes; in 4/4 a
    // bar holds 4 of them, so that is bar 1. In 6/8 a bar holds 6 * 4 / 8 = 3.
    made.startPpq = (double) startSample * bpm / (sampleRate * 60.0);
    made.bar = (int) std::floor (made.startPpq / (numerator * 4.0 / denominator));
    made.bpm = bpm;
    made.numerator = numerator;
    made.denominator = denominator;
    made.sampleRate = sampleRate;
    made.audio.setSize (2, length);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            made.audio.setSample (channel, i, beatSampleAt (startSample + i, channel));
    return made;
}

double onTimeArrivalMs (const Piece& piece) noexcept
{
    return (double) piece.startSample * 1000.0 / piece.sampleRate;
}

EngineScenario::EngineScenario (int blockLength)
    : input (1, blockLength), output (2, blockLength), voice ((size_t) blockLength),
      nextGap ((int64_t) (rate * secondsBetweenGaps))
{
    theEngine.audioDeviceAboutToStart (&device);
    theEngine.recording = true;
    fillSine (input.getWritePointer (0), blockLength, 220.0 / rate, 0.3f);
    fillSine (voice.data(), blockLength, 330.0 / rate, 0.2f);
}

void EngineScenario::prepareBlock()
{
    // Observing comes first, while the engine still shows the state the last callback left and
    // before new input is added.
    observeLastBlock();
    feedBeat();
    feedVoices();
}

void EngineScenario::observeLastBlock()
{
    // These flags latch: once a state has been seen in any block it stays recorded, even though
    // the engine leaves it again.
    seen.countIn = seen.countIn || theEngine.countInActive;
    seen.voiceA = seen.voiceA || bridge.incomingA.streaming;
    seen.voiceB = seen.voiceB || bridge.incomingB.streaming;
    const auto ppq = theEngine.currentPpq.load();
    seen.clockWentBack = seen.clockWentBack || ppq < lastPpq;
    lastPpq = ppq;
    while (theEngine.takeTap.read (drained))
        seen.tapSamples += drained.numSamples;
}

void EngineScenario::feedBeat()
{
    auto& beat = theEngine.beatBuffer;
    // The first gap falls at sample 288000, exactly 300 pieces in. From there nothing is pushed
    // until the engine reports that it is waiting; then the next gap moves 288000 samples on and
    // feeding resumes at the same position.
    if (nextBeatStart >= nextGap)
    {
        if (! beat.waiting)
            return;   // hold the beat back until the engine has run dry
        nextGap += (int64_t) (rate * secondsBetweenGaps);
    }

    // Tops the buffer up to half a second beyond the engine's current cushion, but never starts a
    // piece at or past the gap.
    while (beat.numBuffered() < (int) (rate * (beat.cushionSeconds() + feedAheadSeconds)) && nextBeatStart < nextGap)
    {
        piece = beatPiece (nextBeatStart, pieceLength);
        beat.push (piece, onTimeArrivalMs (piece));
        nextBeatStart += pieceLength;
    }
}

void EngineScenario::feedVoices()
{
    bridge.incomingA.fifo.write (voice.data(), (int) voice.size());
    bridge.incomingB.fifo.write (voice.data(), (int) voice.size());
}

void EngineScenario::runBlock() noexcept
{
    theEngine.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 1,
                                                output.getArrayOfWritePointers(), 2, output.getNumSamples(), {});
}

} // namespace ln::test
