/*
 * Builds each audio block in a fixed order: microphone out, count-in, beat, gain, then listen,
 * clicks and incoming voices on top, and finally the mono mix sent on. The beat buffer calls back
 * into beatRunPlayed for the runs it writes, and there clicks are listed and the take is tapped.
 * That callback relies on blockInput, takeThisBlock and beatPlayedInBlock, which must be set
 * before playBeat. The listen is the one source swapped in through setListen, under a small atomic
 * guard.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
    float largestMagnitude (const float* samples, int count) noexcept
    {
        // Both ends count, as the loudest sample may be negative: a range of -0.8 to 0.3 gives
        // 0.8.
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, count);
        return std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
    }
}

Engine::Engine (ln::VoiceBridge& bridge) : voiceBridge (bridge) {}

void Engine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto rate = device->getCurrentSampleRate();
    // A check begun on another device would be saved under this one.
    timingCheck.stop();
    deviceRate = rate;
    takeTap.setRate (rate);
    barHistory.prepare (rate);
}

void Engine::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                               float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&)
{
    for (int channel = 0; channel < numOutputs; ++channel)
        juce::FloatVectorOperations::clear (outputs[channel], numSamples);

    blockInput = numInputs >= 1 && inputs != nullptr ? inputs[0] : nullptr;
    // A running timing check has the block to itself: nothing else is mixed in, recorded or
    // forwarded.
    if (timingCheck.processBlock (blockInput, outputs, numOutputs, numSamples))
    {
        heard.otherAudio();
        return;
    }
    if (blockInput != nullptr)
        meterAndForwardMicrophone (blockInput, numSamples);
    // Decided once per block, so that the runs within it agree even if recording is switched
    // meanwhile.
    takeThisBlock = recording && blockInput != nullptr;

    clickTrack.beginBlock();
    const auto beatStart = playCountIn (numSamples);
    if (beatStart > 0)
        heard.countIn();
    beatPlayedInBlock = 0;
    // The beat gets what the count-in left: if that ends at 200 in a block of 512, the beat plays
    // 312 samples from offset 200.
    if (beatStart < numSamples)
        beatBuffer.playBeat (outputs, numOutputs, beatStart, numSamples - beatStart, barHistory, *this);
    if (beatStart + beatPlayedInBlock < numSamples)
        heard.silence (numSamples - beatStart - beatPlayedInBlock);

    // Only the beat is in the outputs yet, so this sets the beat's level.
    const auto gain = outputGain.load();
    const auto muted = mixMuted.load();
    applyGain (outputs, numOutputs, numSamples, muted || songMuted ? 0.0f : gain);

    // While muted, the listen keeps its position and goes on from there afterwards. The incoming
    // queues are not read either, so a backlog is cut down by the high mark once mixing resumes.
    if (! muted)
    {
        playListen (outputs, numOutputs, numSamples, gain);
        clickTrack.synthesise (outputs, numOutputs, numSamples, metronomeLevel * gain, deviceRate);
        mixIncomingVoice (voiceBridge.incomingA, streamAWindow, &voiceBridge.incomingPeak,
                          outputs, numOutputs, numSamples, gain);
        // The song mute covers this stream and the beat, while the listen, the clicks and the
        // first stream stay audible.
        mixIncomingVoice (voiceBridge.incomingB, streamBWindow, nullptr,
                          outputs, numOutputs, numSamples, songMuted ? 0.0f : gain);
    }
    // Comes last so that the forwarded mix holds everything in the outputs, or silence while
    // muted.
    forwardMix (outputs, numOutputs, numSamples);
}

void Engine::meterAndForwardMicrophone (const float* input, int numSamples) noexcept
{
    const auto peak = largestMagnitude (input, numSamples);
    ln::raisePeak (inputPeak, peak);
    voiceBridge.micRate = deviceRate.load();
    ln::raisePeak (voiceBridge.micPeak, peak);
    voiceBridge.micOut.write (input, numSamples);
}

int Engine::playCountIn (int numSamples) noexcept
{
    // Asked before clickTrack.playCountIn, which clears the flag saying that a count-in ended with
    // the previous block.
    if (countInDue())
        if (const auto next = beatBuffer.nextStartingSegment())
            clickTrack.scheduleCountIn (*next, lastPlayedPpq);

    const auto consumed = clickTrack.playCountIn (numSamples);
    countInActive = clickTrack.countInRunning();
    return consumed;
}

bool Engine::countInDue() noexcept
{
    // A count-in is due only while recording and with the beat at rest between segments. It also
    // waits for the buffer to report ready, since the beat is asked to play straight after the
    // bar.
    return clickTrack.mayStartCountIn() && countInOn && recording
           && ! beatBuffer.playing && ! barHistory.replaying && beatBuffer.isBetweenSegments()
           && beatBuffer.ready();
}

void Engine::beatRunPlayed (const ln::BeatRun& run) noexcept
{
    const auto& segment = run.segment;
    const auto from = segment.ppqAt (run.position);
    const auto to = from + run.count * segment.ppqPerSample();
    // The end of the run is kept, not its start, so scheduleCountIn can tell whether the next
    // segment carries on from here.
    lastPlayedPpq = to;
    currentPpq = to;

    if (metronomeOn)
        clickTrack.listBeatClicks (from, run.offset, run.count, segment);

    beatPlayedInBlock += run.count;
    // Replayed audio moves the position and gets clicks, but it is not written to the take.
    if (run.fromReplay)
        return heard.otherAudio();

    const auto latency = (int64_t) std::max (latencySamples.load(), 0);
    const auto skip = heard.beat (run.position, run.count, latency);
    if (takeThisBlock && skip < run.count)
    {
        // What the microphone delivers now was played to beat heard latency samples ago, so the
        // take is placed that much earlier: position 48000 with latency 512 and no skip is stored
        // at 47488.
        const auto takePosition = run.position + skip - latency;
        // A muted microphone still makes the call, with null in place of its samples.
        takeTap.write ({ takePosition, segment.ppqAt (takePosition), segment.bpm, segment.numerator, segment.denominator },
                       micMutedForTake ? nullptr : blockInput, run.offset + skip, run.count - skip);
    }
}

void Engine::setListen (std::unique_ptr<Listen> newListen)
{
    // A failed exchange overwrites expected, hence the reset to 0 on each round. Waiting is
    // acceptable on this side; playListen gives up instead.
    for (int expected = 0; ! listenGuard.compare_exchange_weak (expected, 1); expected = 0)
        std::this_thread::yield();
    // The previous listen ends up in the parameter and is freed on the calling thread after the
    // guard is released, not in the audio callback.
    std::swap (listen, newListen);
    listenPpq = listen != nullptr && ! listen->tempoMap.empty() ? listen->tempoMap.front().startPpq : -1.0;
    listenGuard.store (0);
}

void Engine::playListen (float* const* outputs, int numOutputs, int numSamples, float gain) noexcept
{
    // The audio callback must not wait, so a block that meets a swap in progress goes without the
    // listen.
    if (int expected = 0; ! listenGuard.compare_exchange_strong (expected, 1))
        return;

    if (listen != nullptr && ! listen->tempoMap.empty() && listenPpq >= 0.0)
    {
        const auto count = std::min (listen->length() - listen->position, numSamples);
        if (count > 0)
        {
            for (int channel = 0; channel < numOutputs; ++channel)
                juce::FloatVectorOperations::addWithMultiply (outputs[channel], listen->audio.getReadPointer (0, listen->position),
                                                              gain, count);
            const auto& entry = listen->entryAt (listen->position);
            // At position 48000, with an entry starting at sample 24000 and quarter note 2 and
            // 1/24000 per sample, this gives quarter note 3.
            const auto from = (listen->position - entry.startSample) * entry.ppqPerSample + entry.startPpq;
            if (metronomeOn && listen->clicks)
                clickTrack.listBeatClicks (from, 0, count, Listen::segmentOf (entry, deviceRate));
            listen->position += count;
            listenPpq = from + count * entry.ppqPerSample;
        }
        else
        {
            // Marks the listen as finished, so later blocks skip it until setListen brings
            // another.
            listenPpq = -1.0;
        }
    }
    listenGuard.store (0);
}

void Engine::applyGain (float* const* outputs, int numOutputs, int numSamples, float gain) noexcept
{
    if (juce::approximatelyEqual (gain, 1.0f))
        return;
    for (int channel = 0; channel < numOutputs; ++channel)
        juce::FloatVectorOperations::multiply (outputs[channel], gain, numSamples);
}

void Engine::mixIncomingVoice (ln::VoiceBridge::Incoming& stream, const VoiceWindow& window, std::atomic<float>* peak,
                               float* const* outputs, int numOutputs, int numSamples, float gain) noexcept
{
    const auto rate = deviceRate.load();
    voiceBridge.incomingRate = rate;
    const auto high = (int) (rate * window.highSeconds);
    const auto low = (int) (rate * window.lowSeconds);

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto length = std::min (chunkLength, numSamples - start);
        // Too long a queue means growing delay, so the oldest samples are dropped down to the low
        // mark. With marks of 960 and 2880, a queue of 3000 loses 2040.
        if (stream.fifo.numReady() > high)
            stream.fifo.discard (stream.fifo.numReady() - low);

        auto received = 0;
        // Playing begins once the low mark is reached and goes on below it until a read comes up
        // short; then the queue must refill to the mark. Without this, a thin queue would stutter
        // on every chunk.
        if (stream.streaming || stream.fifo.numReady() >= low)
        {
            stream.streaming = true;
            received = stream.fifo.read (scratch.data(), length);
            if (received < length)
                stream.streaming = false;
        }
        if (received == 0)
            continue;

        // Clears what an earlier chunk left behind the received samples, as the full length is
        // metered and mixed.
        std::fill (scratch.begin() + received, scratch.begin() + length, 0.0f);
        if (peak != nullptr)
            ln::raisePeak (*peak, largestMagnitude (scratch.data(), length));
        for (int channel = 0; channel < numOutputs; ++channel)
            juce::FloatVectorOperations::addWithMultiply (outputs[channel] + start, scratch.data(), gain, length);
    }
}

void Engine::forwardMix (const float* const* outputs, int numOutputs, int numSamples) noexcept
{
    voiceBridge.mixRate = deviceRate.load();
    if (numOutputs <= 0 || numSamples <= 0)
        return;

    // Averaging keeps the mono mix no louder than the loudest channel: 0.8 and 0.4 give 0.6.
    const auto share = 1.0f / (float) numOutputs;
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto length = std::min (chunkLength, numSamples - start);
        juce::FloatVectorOperations::copyWithMultiply (scratch.data(), outputs[0] + start, share, length);
        for (int channel = 1; channel < numOutputs; ++channel)
            juce::FloatVectorOperations::addWithMultiply (scratch.data(), outputs[channel] + start, share, length);
        voiceBridge.mixOut.write (scratch.data(), length);
    }
}
