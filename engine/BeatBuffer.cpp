/*
 * Holds the incoming beat until enough is buffered to ride out late arrivals, then plays it. A
 * push puts samples in one FIFO and a segment describing them in another, and the audio thread
 * reads both in step. When playback runs dry it remembers the stop position; the next segment then
 * shows whether the beat was cut out or had ended. A cut-out raises the cushion level and has
 * BarHistory replay the bar before, after which the live beat follows.
 */
#include "engine/BeatBuffer.h"

#include <algorithm>

namespace ln
{

namespace
{
    // Cushions in seconds for levels 1 to 4; level 0 uses the controller's base cushion.
    constexpr double raisedCushions[] = { 0.5, 1.0, 2.0, 4.0 };

    // Arrival jitter is stretched a little so the cushion covers somewhat more than the worst seen.
    constexpr double latenessMargin = 1.25;

    void raiseTo (std::atomic<int>& value, int candidate) noexcept
    {
        auto seen = value.load();
        // A failed exchange reloads seen, so the loop ends once another thread has stored
        // something at least as high.
        while (candidate > seen && ! value.compare_exchange_weak (seen, candidate)) {}
    }
}

BeatBuffer::BeatBuffer()
{
    audioRing.clear();
}

double BeatBuffer::cushionAt (int cushionLevel) const noexcept
{
    // Level 3 reads index 2, 2.0 seconds; levels above maxLevel use the last entry.
    return cushionLevel <= 0 ? baseCushion.load() : raisedCushions[std::min (cushionLevel, maxLevel) - 1];
}

bool BeatBuffer::push (const Piece& piece, double arrivalMs)
{
    const auto length = piece.audio.getNumSamples();
    if (length == 0)
        return true;
    // Both FIFOs are checked before either is written, so a piece goes in whole or not at all.
    // Samples without their segment would shift all later audio against its positions.
    if (audioFifo.getFreeSpace() < length || segmentFifo.getFreeSpace() < 1)
    {
        ++overflows;
        return false;
    }

    writeAudio (piece);
    writeSegment ({ piece.startSample, piece.startPpq, piece.bpm, piece.sampleRate,
                    piece.numerator, piece.denominator, length, false });
    // Replaces the huge starting value that keeps ready() false before the first push.
    lastPieceLength = length;
    fifoRate = piece.sampleRate;
    raiseLevelForLateness (piece, arrivalMs);
    return true;
}

void BeatBuffer::writeAudio (const Piece& piece) noexcept
{
    const auto length = piece.audio.getNumSamples();
    const auto silent = piece.audio.hasBeenCleared() || piece.audio.getNumChannels() == 0;
    int start1, size1, start2, size2;
    audioFifo.prepareToWrite (length, start1, size1, start2, size2);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto source = std::min (channel, piece.audio.getNumChannels() - 1);
        if (silent)
        {
            audioRing.clear (channel, start1, size1);
            audioRing.clear (channel, start2, size2);
            continue;
        }
        audioRing.copyFrom (channel, start1, piece.audio, source, 0, size1);
        audioRing.copyFrom (channel, start2, piece.audio, source, size1, size2);
    }
    audioFifo.finishedWrite (size1 + size2);
}

void BeatBuffer::writeSegment (const TransportSegment& segment) noexcept
{
    int start1, size1, start2, size2;
    segmentFifo.prepareToWrite (1, start1, size1, start2, size2);
    segmentRing[(size_t) start1] = segment;
    segmentFifo.finishedWrite (1);
}

void BeatBuffer::raiseLevelForLateness (const Piece& piece, double arrivalMs) noexcept
{
    // Arrival time minus the piece's own time in the stream, in milliseconds; only differences
    // between such offsets mean anything.
    const auto offset = arrivalMs - (double) piece.startSample * 1000.0 / piece.sampleRate;
    // After a jump in the stream the old offsets no longer compare, so the baseline starts afresh.
    if (! baselineValid || piece.startSample != nextExpectedStart)
    {
        minArrivalOffset = offset;
        baselineValid = true;
    }
    nextExpectedStart = piece.startSample + piece.audio.getNumSamples();
    minArrivalOffset = std::min (minArrivalOffset, offset);
    const auto lateness = (offset - minArrivalOffset) / 1000.0 * latenessMargin;

    auto needed = 0;
    // If the best offset was 4000 ms and this one is 4600, lateness is 0.6 * 1.25 = 0.75 s; with a
    // base cushion of 0.25 that passes levels 0 and 1 and settles on 2.
    while (needed < maxLevel && cushionAt (needed) < lateness)
        ++needed;
    raiseLevelTo (needed);
}

void BeatBuffer::raiseLevelTo (int newLevel) noexcept
{
    raiseTo (level, newLevel);
}

void BeatBuffer::producerStop() noexcept
{
    // From here on isStalled can take running dry without a marker for a stall.
    producerMarksStops = true;
    baselineValid = false;
    if (segmentFifo.getFreeSpace() >= 1)
    {
        TransportSegment marker;
        marker.endMark = true;
        writeSegment (marker);
    }
}

void BeatBuffer::flush() noexcept
{
    baselineValid = false;
    // Only a request: the read side of the FIFOs belongs to the audio thread, which empties them
    // in play.
    flushRequest = true;
}

bool BeatBuffer::ready() noexcept
{
    // Looks at the first segment after a stop just once, even while the cushion is still filling.
    if (waiting && ! examined && segmentFifo.getNumReady() > 0)
        examineRestart();
    // At 48000 Hz, a last piece of 4800 samples and a cushion of 0.25 s need 4800 + 12000 = 16800
    // samples.
    return audioFifo.getNumReady() >= lastPieceLength + (int) (fifoRate * cushionSeconds());
}

void BeatBuffer::examineRestart() noexcept
{
    int start1, size1, start2, size2;
    // Without a finishedRead this is only a peek; the segment stays queued for play.
    segmentFifo.prepareToRead (1, start1, size1, start2, size2);
    const auto& next = segmentRing[(size_t) start1];

    examined = true;
    // A beat that goes on at the very sample where playback ran out was cut off; an end mark or
    // another start means it had stopped.
    resumeAfterCutOut = ! next.endMark && next.startSample == stopSample;
    if (! resumeAfterCutOut)
        return;
    if (levelAtStop >= maxLevel)
        ++cutOutsAtMost;
    // Counts from the level at the stop, so a raise already made for late pieces is not added to:
    // stopped at 1 and since raised to 2, it stays 2.
    raiseLevelTo (std::min (levelAtStop + 1, maxLevel));
    // Stored before cutOuts goes up, so a thread that sees the new count also finds its position.
    stopPpqPublished = stopPpq;
    ++cutOuts;
}

std::optional<TransportSegment> BeatBuffer::nextStartingSegment() const noexcept
{
    const auto waitingSegments = segmentFifo.getNumReady();
    int start1, size1, start2, size2;
    segmentFifo.prepareToRead (waitingSegments, start1, size1, start2, size2);

    for (int i = 0; i < waitingSegments; ++i)
    {
        const auto& segment = segmentRing[(size_t) (i < size1 ? start1 + i : start2 + i - size1)];
        if (! segment.endMark)
            return segment;
    }
    return std::nullopt;
}

void BeatBuffer::playBeat (float* const* outputs, int numOutputs, int offset, int count,
                           BarHistory& history, RunSink& sink) noexcept
{
    // ready() must come before resumeAfterCutOut, because it is what examines the restart and sets
    // that flag. replayDecided limits this to one replay per stop.
    if (! playing && waiting && ! replayDecided && ready() && resumeAfterCutOut)
    {
        replayDecided = true;
        history.startReplayOfBarBefore();
    }
    const auto replayed = history.replay (outputs, numOutputs, offset, count, sink);
    // The beat takes over inside the block where the replay ends: with 200 of 512 samples
    // replayed, it fills the other 312.
    if (replayed < count)
        play (outputs, numOutputs, offset + replayed, count - replayed, history, sink);
}

void BeatBuffer::play (float* const* outputs, int numOutputs, int offset, int count,
                       BarHistory& history, RunSink& sink) noexcept
{
    if (flushRequest)
    {
        emptyOnRequest();
        return;
    }
    if (! playing)
    {
        if (! ready())
            return;
        playing = true;
        waiting = false;
    }

    const auto available = std::min (count, audioFifo.getNumReady());
    auto done = 0;
    while (done < available)
    {
        // Loops because an entry such as an end mark may bring no samples to play.
        while (remainingInSegment == 0 && segmentFifo.getNumReady() > 0)
            takeNextSegment();
        if (remainingInSegment == 0)
            break;   // the push has made the audio visible but not yet its segment

        const auto run = std::min (remainingInSegment, available - done);
        const auto position = current.startSample + playedInSegment;
        readAudio (outputs, numOutputs, offset + done, run);
        // The history copies from the outputs, so this has to follow readAudio.
        history.record (outputs, numOutputs, offset + done, run, position, current);
        sink.beatRunPlayed ({ offset + done, run, position, current, false });
        playedInSegment += run;
        remainingInSegment -= run;
        done += run;
    }
    // A short block alone is not an underrun; samples still waiting for their segment leave
    // playback running.
    if (done < count && audioFifo.getNumReady() == 0)
        noteRunningDry();
}

void BeatBuffer::takeNextSegment() noexcept
{
    int start1, size1, start2, size2;
    segmentFifo.prepareToRead (1, start1, size1, start2, size2);
    current = segmentRing[(size_t) start1];
    segmentFifo.finishedRead (1);
    playedInSegment = 0;
    remainingInSegment = current.length;
}

void BeatBuffer::readAudio (float* const* outputs, int numOutputs, int offset, int count) noexcept
{
    int start1, size1, start2, size2;
    audioFifo.prepareToRead (count, start1, size1, start2, size2);
    for (int channel = 0; channel < std::min (numOutputs, 2); ++channel)
    {
        juce::FloatVectorOperations::copy (outputs[channel] + offset, audioRing.getReadPointer (channel, start1), size1);
        juce::FloatVectorOperations::copy (outputs[channel] + offset + size1, audioRing.getReadPointer (channel, start2), size2);
    }
    audioFifo.finishedRead (size1 + size2);
}

void BeatBuffer::noteRunningDry() noexcept
{
    playing = false;
    waiting = true;
    replayDecided = false;
    resumeAfterCutOut = false;
    examined = false;
    // One past the last sample played, the start that examineRestart expects of a beat that
    // continues.
    stopSample = current.startSample + playedInSegment;
    stopPpq = current.ppqAt (stopSample);
    levelAtStop = level;
    ++underruns;
}

void BeatBuffer::emptyOnRequest() noexcept
{
    audioFifo.finishedRead (audioFifo.getNumReady());
    segmentFifo.finishedRead (segmentFifo.getNumReady());
    // With waiting off, the next beat starts as a fresh one and is not examined as a cut-out.
    waiting = false;
    playing = false;
    playedInSegment = 0;
    remainingInSegment = 0;
    flushRequest = false;
}

bool BeatBuffer::isStalled() const noexcept
{
    if (playing || ! waiting)
        return false;
    // Until the next segment has been examined, silence counts as a stall only if the producer is
    // known to mark its stops.
    return examined ? resumeAfterCutOut.load() : producerMarksStops.load();
}

BeatStatistics BeatBuffer::statistics (double deviceRate) const noexcept
{
    return { underruns, overflows, level, cutOuts, cutOutsAtMost,
             (cushionSeconds() + 0.02) * 1000.0,
             audioFifo.getNumReady() / deviceRate * 1000.0,
             baseCushion * 1000.0 };
}

} // namespace ln
