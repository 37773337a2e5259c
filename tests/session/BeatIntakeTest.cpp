/*
 * Feeds the beat intake with generated Opus messages and a stored WAV, and checks what reaches the
 * buffer, the decoded log and the restart request. Arrival times are passed in as numbers, so a
 * second of beat takes no real second. Apart from the two tests that start a thread of their own,
 * everything runs on the test's thread.
 */
#include "session/BeatIntake.h"

#include "relay/BinaryMessages.h"
#include "tests/support/OpusBeatSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace
{
// One message carries 960 samples, and 960 / 48000 is 20 ms.
constexpr double messageMs = 20.0;

struct IntakeRig
{
    void receive (const juce::MemoryBlock& m, double nowMs, ln::BeatPath path = ln::BeatPath::relay)
    {
        intake.receive (m.getData(), m.getSize(), path, nowMs);
    }

    // The intake is built from the two members above it, so they must stay declared first.
    ln::BeatBuffer buffer;
    std::atomic<double> deviceRate { 48000.0 };
    ln::BeatIntake intake { buffer, deviceRate };
};

// The request goes out on the socket, which may wait: the beat must be free meanwhile, so that the
// other path (UDP's thread) and the tick are never held up behind it.
TEST (BeatIntake, asksForARestartWithTheBeatFree)
{
    IntakeRig rig;
    int requests = 0, heldUp = 0;
    rig.intake.onRestartRequest = [&] {
        ++requests;
        // Asked from another thread on purpose: a recursive lock held by the caller would let this
        // same thread through and hide the fault.
        auto other = std::async (std::launch::async, [&] { rig.intake.takeDecodedLog(); });
        if (other.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
            ++heldUp;
    };

    const auto messages = ln::test::opusBeatMessages (ln::test::stereoTone (960 * 60, 441.0), 48000.0, false);
    // Message 1 arrives at 0 ms and message 60 at 59 * 20 = 1180 ms.
    for (size_t i = 1; i < messages.size(); ++i)   // the start message was lost: no audio comes out
        rig.receive (messages[i], (double) (i - 1) * messageMs);

    // The audio stays missing for another 660 ms after the request, and yet no second one may
    // follow.
    EXPECT_EQ (requests, 1);   // at 520 ms of 1180
    EXPECT_EQ (heldUp, 0);
    EXPECT_EQ (rig.intake.beatRestarts(), 1);
}

TEST (BeatIntake, theProducersStopMarksTheBeatWhicheverWayItCame)
{
    // A new rig for each path, so that a mark left by the first cannot pass for the second's.
    for (const auto path : { ln::BeatPath::relay, ln::BeatPath::udp })
    {
        IntakeRig rig;
        rig.receive (ln::wire::beatEnd(), 0.0, path);
        EXPECT_TRUE (rig.buffer.producerMarksStops);
    }
}

TEST (BeatIntake, takesBeatFromTwoThreadsAtOnce)
{
    IntakeRig rig;
    const auto messages = ln::test::opusBeatMessages (ln::test::stereoTone (960 * 100, 441.0), 48000.0, false);
    // Both threads deliver the same messages with the same times, so each arrives twice, in an
    // order that differs from run to run. Hence the test asks only that something was decoded.
    std::thread udp ([&] {
        for (size_t i = 0; i < messages.size(); ++i)
            rig.receive (messages[i], (double) i * messageMs, ln::BeatPath::udp);
    });
    size_t logged = 0;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        rig.receive (messages[i], (double) i * messageMs, ln::BeatPath::relay);
        logged += rig.intake.takeDecodedLog().size();
    }
    udp.join();
    // Taken after the join, to include what the other thread's last messages left in the log.
    logged += rig.intake.takeDecodedLog().size();
    EXPECT_GT (logged, 0u);
}

TEST (BeatIntake, aStoredBeatPlaysOnlyFromAPositionItHolds)
{
    IntakeRig rig;
    juce::MemoryBlock wav;
    {
        // The scope matters: destroying the writer completes the WAV header and brings the block
        // to its final size, and both are needed before it is read.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (wav, false), 48000.0, 2, 16, {}, 0));
        const auto tone = ln::test::stereoTone (96000, 441.0);
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    const auto beat = ln::StoredBeat::fromAudio (std::make_unique<juce::MemoryInputStream> (wav, false), 120.0, 4, 4,
                                                 48000.0);
    ASSERT_NE (beat, nullptr);

    // The tone lasts 96000 / 48000 = 2 seconds, so 100.0 lies far beyond its end, while 1.0 below
    // falls within it.
    EXPECT_FALSE (rig.intake.playStored (beat, 100.0));
    EXPECT_FALSE (rig.intake.playStored (nullptr, 0.0));
    ASSERT_TRUE (rig.intake.playStored (beat, 1.0));
    rig.buffer.flushRequest = false;   // the audio thread's half of the flush that came first
    rig.intake.feedStored (0.0);
    EXPECT_GT (rig.buffer.numBuffered(), 0);
}
} // namespace
