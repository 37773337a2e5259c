/*
 * Follows beat messages from arrival through decoding and rate conversion into the beat buffer,
 * and out again as played samples. Messages are handed over with an explicit time in milliseconds,
 * so stalls and pauses can be tested without waiting, and blocks are pulled by hand in place of an
 * audio thread. The tests cover continuity of the sound, the switch between relay and UDP, the
 * limits on what is stored, and the restart requests raised when messages bring no audio.
 */
#include "engine/LiveBeat.h"
#include "engine/StallWatchdog.h"
#include "tests/support/OpusBeatSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ln::test
{
namespace
{

constexpr double messageMs = 20.0;

bool receive (LiveBeat& beat, const juce::MemoryBlock& message, BeatPath path, double nowMs)
{
    return beat.receive (static_cast<const uint8_t*> (message.getData()), message.getSize(), path, nowMs);
}

// The live beat in front of a beat buffer that a pretend audio thread drains, keeping what it played.
class LiveBeatRig : public RunSink
{
public:
    explicit LiveBeatRig (double rate = 48000.0) : deviceRate (rate)
    {
        history.prepare (rate);
        beat.onRestartRequest = [this] { ++restartRequests; };
        beat.onRelayStart = [this] { ++relayStarts; };
    }

    // Called back from playBeat for a stretch of beat within the block. The samples are copied at
    // once, because the next playBlock clears the same block.
    void beatRunPlayed (const BeatRun& run) noexcept override
    {
        // One break clears the flag for good. The first run has nothing to follow on from.
        if (! runs.empty())
            contiguous = contiguous && run.position == runs.back().position + runs.back().count;
        runs.push_back (run);
        for (int channel = 0; channel < 2; ++channel)
            played[(size_t) channel].insert (played[(size_t) channel].end(), block.getReadPointer (channel, run.offset),
                                             block.getReadPointer (channel, run.offset) + run.count);
    }

    void playBlock()
    {
        block.clear();
        buffer.playBeat (block.getArrayOfWritePointers(), 2, 0, block.getNumSamples(), history, *this);
    }

    void playBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            playBlock();
    }

    void playUntilDry()
    {
        const auto before = buffer.underruns.load();
        // Stops at the first new underrun, with a cap so that a buffer that never empties can't
        // hang the test.
        for (int i = 0; i < 100000 && buffer.underruns == before; ++i)
            playBlock();
    }

    BeatBuffer buffer;
    // Buffer and rate are declared before the live beat, which is constructed from them.
    std::atomic<double> deviceRate;
    LiveBeat beat { buffer, deviceRate };
    BarHistory history;
    juce::AudioBuffer<float> block { 2, 480 };
    std::vector<BeatRun> runs;
    std::array<std::vector<float>, 2> played;
    bool contiguous = true;
    int restartRequests = 0;
    int relayStarts = 0;
};

struct ToneCase
{
    double streamRate;
    double deviceRate;
};

class LiveTone : public testing::TestWithParam<ToneCase> {};

// A steady tone sent as 20 ms Opus messages leaves the beat buffer as one unbroken tone: positions follow
// on and no sample steps further than the tone itself can move.
TEST_P (LiveTone, ComesOutContinuous)
{
    constexpr double frequency = 441.0;
    constexpr float level = 0.5f;
    LiveBeatRig rig (GetParam().deviceRate);
    const auto messages = opusBeatMessages (stereoTone (96000, frequency, level), GetParam().streamRate, false);
    // The whole two seconds are received before anything plays, so a gap in the result can't come
    // from late arrival.
    for (size_t i = 0; i < messages.size(); ++i)
        ASSERT_TRUE (receive (rig.beat, messages[i], BeatPath::relay, (double) i * messageMs));
    rig.playUntilDry();

    EXPECT_TRUE (rig.contiguous);
    ASSERT_FALSE (rig.runs.empty());
    EXPECT_EQ (rig.runs.front().position, 0);
    ASSERT_GT (rig.played[0].size(), (size_t) (1.9 * GetParam().deviceRate));

    // The largest change between neighbouring samples of a sine is 2π × frequency / rate × level:
    // at 48 kHz 0.029 for this tone. A click at a join would exceed one and a half times that.
    const auto steepest = juce::MathConstants<double>::twoPi * frequency / GetParam().deviceRate * level;
    // Leaves out the first 10 ms, in which the decoder and converter are still starting up.
    const auto settled = (size_t) (GetParam().deviceRate * 0.01);
    for (const auto& channel : rig.played)
    {
        auto worstStep = 0.0;
        for (size_t i = settled; i + 1 < channel.size(); ++i)
            worstStep = std::max (worstStep, (double) std::abs (channel[i + 1] - channel[i]));
        EXPECT_LT (worstStep, 1.5 * steepest);

        // A fade into silence has no steep step, so the level is checked as well. 200 samples are
        // longer than a cycle, 109 samples at 48 kHz and 100 at 44.1 kHz, so each window holds a
        // crest and its maximum must be near the level.
        auto quietestWindow = 1.0f;
        for (size_t from = settled; from + 200 < channel.size(); from += 200)
            quietestWindow = std::min (quietestWindow, juce::FloatVectorOperations::findMaximum (channel.data() + from, 200));
        EXPECT_GT (quietestWindow, 0.6f * level);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, LiveTone,
                          testing::Values (ToneCase { 48000.0, 48000.0 }, ToneCase { 48000.0, 44100.0 },
                                           ToneCase { 44100.0, 48000.0 }, ToneCase { 44100.0, 44100.0 }),
                          [] (const testing::TestParamInfo<ToneCase>& info)
                          {
                              return "Stream" + std::to_string ((int) info.param.streamRate) + "Device"
                                     + std::to_string ((int) info.param.deviceRate);
                          });

TEST (LiveBeatSource, StartMessagesMoveThePathAndTheOtherPathIsDropped)
{
    LiveBeatRig rig;
    const auto messages = opusBeatMessages (stereoTone (9600, 441.0), 48000.0, false);
    const auto& start = messages[0];
    const auto& next = messages[1];
    // Taking the log empties it, so the size returned counts only the pieces from this one
    // message.
    const auto piecesFrom = [&rig] (const juce::MemoryBlock& message, BeatPath path)
    {
        receive (rig.beat, message, path, 0.0);
        return rig.beat.takeDecodedLog().size();
    };

    EXPECT_EQ (rig.beat.currentPath(), BeatPath::relay);
    EXPECT_GT (piecesFrom (start, BeatPath::relay), 0u);
    EXPECT_EQ (rig.relayStarts, 1);

    // A start message is accepted from the path that isn't current and makes that path current. An
    // ordinary message from the other path is dropped, as the next checks show in both directions.
    EXPECT_GT (piecesFrom (start, BeatPath::udp), 0u);
    EXPECT_EQ (rig.beat.currentPath(), BeatPath::udp);
    EXPECT_EQ (piecesFrom (next, BeatPath::relay), 0u);
    EXPECT_GT (piecesFrom (next, BeatPath::udp), 0u);
    // Only a start on the relay counts: the UDP start left the number at 1.
    EXPECT_EQ (rig.relayStarts, 1);

    EXPECT_GT (piecesFrom (start, BeatPath::relay), 0u);
    EXPECT_EQ (rig.beat.currentPath(), BeatPath::relay);
    EXPECT_EQ (rig.relayStarts, 2);
    EXPECT_EQ (piecesFrom (next, BeatPath::udp), 0u);
}

// The stop is recognised by its exact length as well as its bytes. It arrives here by UDP while
// the relay is the current path, so it is not subject to the dropping of the other path's
// messages.
TEST (LiveBeatSource, ProducerStopIsFiveBytesFromEitherPath)
{
    LiveBeatRig rig;
    const juce::MemoryBlock stop ("EBSR\x01", 5);
    // The length is given because the message includes a zero byte, at which a plain string would
    // end.
    const juce::MemoryBlock tooLong ("EBSR\x01\x00", 6);
    EXPECT_FALSE (receive (rig.beat, tooLong, BeatPath::relay, 0.0));
    EXPECT_FALSE (rig.buffer.producerMarksStops);
    EXPECT_TRUE (receive (rig.beat, stop, BeatPath::udp, 0.0));
    EXPECT_TRUE (rig.buffer.producerMarksStops);
}

// 25 s at 8 kHz become 1.2 million samples at 48 kHz, more than the buffer's ring holds: the piece is
// refused as an overflow without being converted.
TEST (LiveBeatSink, PieceLongerThanTheBufferIsRefusedBeforeConversion)
{
    LiveBeatRig rig;
    auto piece = beatTransport (0, 8000.0);
    piece.audio.setSize (1, 200000);
    piece.audio.clear();
    // The message itself is well formed and is reported as accepted; only its audio is refused.
    EXPECT_TRUE (receive (rig.beat, writeUncompressedMessage (piece), BeatPath::relay, 0.0));
    EXPECT_EQ (rig.buffer.overflows, 1);
    EXPECT_TRUE (rig.beat.takeDecodedLog().empty());
}

TEST (LiveBeatLog, KeepsAtMost2000PiecesBetweenTicksAndPlaysTheRest)
{
    LiveBeatRig rig;
    constexpr int count = 1050;   // two pieces a message once the preSkip offsets stretches from packets
    const auto messages = opusBeatMessages (stereoTone (960 * count, 441.0), 48000.0, false);
    for (size_t i = 0; i < messages.size(); ++i)
    {
        receive (rig.beat, messages[i], BeatPath::relay, (double) i * messageMs);
        // Two blocks of 480 take out as much as a message of 960 brings in, so the beat buffer
        // never fills and only the log reaches its limit.
        rig.playBlocks (2);
    }

    const auto log = rig.beat.takeDecodedLog();
    EXPECT_EQ (log.size(), LiveBeat::decodedLogCapacity);
    EXPECT_TRUE (rig.beat.takeDecodedLog().empty());
    // The log keeps the oldest pieces and turns away the later ones.
    EXPECT_EQ (log.front().startSample, 0);
    // A full log must not cost any sound: of 1,008,000 samples sent, 1,007,688 are played or still
    // waiting.
    EXPECT_EQ ((int) rig.played[0].size() + rig.buffer.numBuffered(), 960 * count - 312);
    EXPECT_EQ (rig.buffer.overflows, 0);
}

// Each 65-byte message flushes a stretch of a million samples of silence.
TEST (LiveBeatLog, HoldsNoMoreSamplesThanTheBeatBuffer)
{
    LiveBeatRig rig;
    const auto message = writeOpusBeatMessage (beatTransport (0, 48000.0), 1'000'000,
                                               OpusBeatMessage::startFlag | OpusBeatMessage::endFlag, 0, {});
    // Five messages would log five million samples in very few pieces, so the limit on pieces
    // can't catch this and the log needs a limit on samples too.
    for (int i = 0; i < 5; ++i)
        receive (rig.beat, message, BeatPath::relay, i * messageMs);

    int64_t logged = 0;
    for (const auto& piece : rig.beat.takeDecodedLog())
        logged += piece.length();
    EXPECT_GT (logged, 0);
    EXPECT_LE (logged, LiveBeat::decodedLogSamples);
}

// Silence from the decoder while messages keep coming asks for a restart once 500 ms have gone by, and
// then at most once a second.
TEST (LiveBeatWatchdog, MessagesWithoutAudioRaiseSpacedRestartRequests)
{
    LiveBeatRig rig;
    const auto messages = opusBeatMessages (stereoTone (960 * 151, 441.0), 48000.0, false);
    for (size_t i = 1; i < messages.size(); ++i)   // the start message was lost
        receive (rig.beat, messages[i], BeatPath::relay, (double) (i - 1) * messageMs);

    // Both waits must be exceeded, not just reached. The first message is at 0, so 500 is too
    // early and 520 asks; a second later 1520 is too early and 1540 asks, then 2560. A fourth
    // would come at 3580, after the last message.
    EXPECT_EQ (rig.beat.beatRestarts, 3);   // at 520, 1540 and 2560 ms of 3000
    EXPECT_EQ (rig.restartRequests, 3);
}

// The counterpart to the test above: the same length of stream, but with its start message, so
// audio keeps coming.
TEST (LiveBeatWatchdog, StreamWithAudioNeverAsks)
{
    LiveBeatRig rig;
    const auto messages = opusBeatMessages (stereoTone (960 * 150, 441.0), 48000.0, false);
    for (size_t i = 0; i < messages.size(); ++i)
        receive (rig.beat, messages[i], BeatPath::relay, (double) i * messageMs);
    EXPECT_EQ (rig.beat.beatRestarts, 0);
}

// What the watchdog is told about a message: when it came, whether it gave audio and whether it
// was a start.
struct Message
{
    double atMs;
    bool audio = false;
    bool start = false;
};

struct WatchdogCase
{
    const char* name;
    std::vector<Message> messages;
    std::vector<double> requestsAt;
};

// Silent messages every 20 ms over [from, to).
std::vector<Message> silentEvery20Ms (double from, double to)
{
    std::vector<Message> messages;
    // The end is left out, so another stretch or a single message can begin at that time without a
    // duplicate. Steps of 20 are exact in a double, so the request times can be compared for
    // equality.
    for (auto t = from; t < to; t += messageMs)
        messages.push_back ({ t });
    return messages;
}

std::vector<Message> operator+ (std::vector<Message> first, const std::vector<Message>& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

class Watchdog : public testing::TestWithParam<WatchdogCase> {};

TEST_P (Watchdog, RequestsRestartsAtTheseTimes)
{
    // The watchdog carries its wait from one call to the next, so the messages go in by time and a
    // case gets its own instance.
    StallWatchdog watchdog;
    std::vector<double> requests;
    for (const auto& message : GetParam().messages)
        if (watchdog.restartDue (message.audio, message.start, message.atMs))
            requests.push_back (message.atMs);
    EXPECT_EQ (requests, GetParam().requestsAt);
}

// Audio at 400 ends the wait, and the silent message at 420 begins a new one, hence 940. A start
// message at 300 begins the new wait itself, hence 820. A gap of 300 ms, from 400 to 700, waits
// afresh and asks at 1220; a gap of exactly 250 does not, so the wait from 0 still counts and the
// message at 650 asks at once.
INSTANTIATE_TEST_SUITE_P (
    Timeline, Watchdog,
    testing::Values (
        WatchdogCase { "SilentForThreeSeconds", silentEvery20Ms (0, 3000), { 520, 1540, 2560 } },
        WatchdogCase { "Exactly500MsIsNotYetAStall", silentEvery20Ms (0, 520), {} },
        WatchdogCase { "AudioClearsTheWait",
                       silentEvery20Ms (0, 400) + std::vector<Message> { { 400, true } } + silentEvery20Ms (420, 1000),
                       { 940 } },
        WatchdogCase { "PauseLongerThan250MsWaitsAfresh", silentEvery20Ms (0, 420) + silentEvery20Ms (700, 1300),
                       { 1220 } },
        WatchdogCase { "PauseOf250MsDoesNot", silentEvery20Ms (0, 420) + silentEvery20Ms (650, 1000), { 650 } },
        WatchdogCase { "StartMessageWaitsAfresh",
                       silentEvery20Ms (0, 300) + std::vector<Message> { { 300, false, true } } + silentEvery20Ms (320, 1000),
                       { 820 } }),
    [] (const testing::TestParamInfo<WatchdogCase>& info) { return std::string (info.param.name); });

} // namespace
} // namespace ln::test
