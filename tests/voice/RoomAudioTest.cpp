/*
 * Runs a room against a fake call library and follows audio both ways. Samples written to the
 * bridge's microphone and mix outputs are framed on the room's own thread, and the fake records
 * what was processed and captured; frames delivered to the fake's room come out of the bridge's
 * two incoming streams. Because the room works on its own thread, results are awaited with
 * eventually, and writes that must fall into one round are placed between holding and releasing
 * the test clock. The parameterised suites at the end check the sample conversions without a room.
 */
#include "tests/voice/FakeCallLibrary.h"
#include "voice/CallFrames.h"
#include "voice/VoiceChat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ln::test
{
namespace
{
class RoomAudioTest : public testing::Test
{
protected:
    void SetUp() override
    {
        clock.set (1000.0);
        room = std::make_unique<VoiceChat::Room> (bridge, library, [this] { return clock.read(); });
        room->setTarget ("wss://voice.example/janus?room=1", "tok");
        // Tests deliver frames and write samples at once, so the call has to stand before a test
        // body starts.
        ASSERT_TRUE (eventually ([&] { return bridge.voiceState == VoiceBridge::connected; }));
    }
    void TearDown() override
    {
        // An assertion that fails while the clock is held leaves the room's thread waiting there,
        // so it is let go before the room is destroyed.
        clock.release();
        room.reset();
    }

    void writeMicrophone (float value, int count)
    {
        const std::vector<float> samples ((size_t) count, value);
        // A failed assertion returns from this helper only; the test itself goes on.
        ASSERT_EQ (bridge.micOut.write (samples.data(), count), count);
    }

    std::vector<FakeCallLibrary::Processed> microphoneFrames()
    {
        auto frames = library.processed();
        // Mix frames are recorded in the same list, marked reverse; the rest keep their order.
        frames.erase (std::remove_if (frames.begin(), frames.end(), [] (const auto& f) { return f.reverse; }), frames.end());
        return frames;
    }

    bool deliver (const std::string& track, const call::AudioFrame& frame)
    {
        return library.withCurrentRoom ([&] (FakeRoom& r) { return r.deliver (track, frame); });
    }

    std::vector<float> readAll (VoiceBridge::Incoming& stream)
    {
        // Takes just what is ready now. Callers read straight after deliver, so they count on the
        // stream being filled by the time deliver returns.
        std::vector<float> samples ((size_t) stream.fifo.numReady());
        stream.fifo.read (samples.data(), (int) samples.size());
        return samples;
    }

    VoiceBridge bridge { "producer" };
    FakeCallLibrary library;
    TestClock clock;
    // Declared last, so it is destroyed before the bridge, library and clock it refers to.
    std::unique_ptr<VoiceChat::Room> room;
};

// Echo cancellation keeps learning while the artist is not heard, so the muted microphone is processed
// all the same; only frames taken while sending reach the call, and those as the processing left them.
TEST_F (RoomAudioTest, TheMicrophoneIsProcessedAlwaysAndSentOnlyWhenAsked)
{
    bridge.sendMicrophone = false;
    writeMicrophone (0.25f, 480 * 4);
    // Four frames' worth gives only three for certain, as the resampling may hold back the end of
    // the fourth.
    ASSERT_TRUE (eventually ([&] { return microphoneFrames().size() >= 3; }));
    EXPECT_TRUE (library.captured().empty());

    bridge.sendMicrophone = true;
    writeMicrophone (0.25f, 480 * 4);
    // Eight frames' worth is in by now, so seven are certain. Three of them may have passed while
    // muted, which leaves four for the call.
    ASSERT_TRUE (eventually ([&] { return microphoneFrames().size() >= 7 && library.captured().size() >= 4; }));
    const auto sent = library.captured().back();
    ASSERT_EQ (sent.size(), 480u);
    // 0.25 × 32767 = 8191.75 becomes 8191; the processing marked the frame by adding one.
    EXPECT_TRUE (std::all_of (sent.begin(), sent.end(), [] (int16_t s) { return s == 8192; }));
}

// The engine writes a block's microphone before its mix. A microphone frame that a round finds ahead
// of its mix waits for it: the echo canceller takes out only an echo whose mix it was given first.
TEST_F (RoomAudioTest, AMicrophoneFrameWaitsForTheMixItEchoes)
{
    const auto writeMix = [this] (int count) {
        const std::vector<float> samples ((size_t) count, 0.5f);
        ASSERT_EQ (bridge.mixOut.write (samples.data(), count), count);
    };
    // One letter for each processed frame, in order: r for the mix, m for the microphone.
    const auto order = [this] {
        std::string seen;
        for (const auto& f : library.processed())
            seen += f.reverse ? 'r' : 'm';
        return seen;
    };
    // Short of two frames: the resampling keeps a few samples back.
    clock.hold();
    ASSERT_TRUE (clock.waitUntilHeld());
    // Both writes happen while the clock is held, so one round finds them together. Each leaves
    // one whole frame and a remainder, and the expected order is the mix first although the
    // microphone was written first.
    writeMicrophone (0.1f, 960);
    writeMix (960);
    clock.release();
    ASSERT_TRUE (eventually ([&] { return order() == "rm"; })) << order();

    // A round between the engine's two writes: the microphone frame waits, for as many rounds as it takes.
    clock.hold();
    ASSERT_TRUE (clock.waitUntilHeld());
    // Added to the remainder from before, this completes one more microphone frame, while the mix
    // still lacks samples for its second.
    writeMicrophone (0.1f, 480);
    clock.release();
    ASSERT_TRUE (clock.waitRounds (5));
    // Held again so that the order is read between rounds and the late mix arrives at a known
    // point.
    clock.hold();
    ASSERT_TRUE (clock.waitUntilHeld());
    EXPECT_EQ (order(), "rm");
    writeMix (480);
    clock.release();
    ASSERT_TRUE (eventually ([&] { return order().size() == 4; })) << order();
    EXPECT_EQ (order(), "rmrm");

    // With no mix coming any more (no outputs), the microphone goes on, a second later.
    writeMicrophone (0.1f, 480);
    ASSERT_TRUE (eventually ([&] { return order().size() == 5; })) << order();
    EXPECT_EQ (order(), "rmrmm");
}

TEST_F (RoomAudioTest, TogglingEchoControlRebuildsTheProcessingBeforeTheNextFrame)
{
    // The processing built at the start has index 0, so the rebuilt one is number 1 in the frames'
    // records below.
    ASSERT_EQ (library.processingsBuilt().size(), 1u);
    const auto first = library.processingsBuilt()[0];
    EXPECT_TRUE (first.echoCancellation);
    EXPECT_TRUE (first.noiseSuppression);
    EXPECT_TRUE (first.highPassFilter);
    EXPECT_FALSE (first.autoGainControl);

    // The room's thread waits between two rounds while the switch and the frames arrive together.
    clock.hold();
    ASSERT_TRUE (clock.waitUntilHeld());
    // Switch and samples change while no round runs, so no frame can be made under the old
    // setting. Two frames' worth is written because one could fall short after resampling.
    bridge.echoControl = false;
    writeMicrophone (0.1f, 480 * 2);
    clock.release();

    ASSERT_TRUE (eventually ([&] { return microphoneFrames().size() >= 1; }));
    const auto frames = microphoneFrames();
    EXPECT_TRUE (std::none_of (frames.begin(), frames.end(), [] (const auto& f) { return f.echo; }));
    EXPECT_EQ (frames.front().processing, 1);
    ASSERT_EQ (library.processingsBuilt().size(), 2u);
    EXPECT_FALSE (library.processingsBuilt()[1].echoCancellation);
    // The switch takes out echo cancellation alone; noise suppression stays on in the rebuilt
    // processing.
    EXPECT_TRUE (library.processingsBuilt()[1].noiseSuppression);
}

TEST_F (RoomAudioTest, TheHeadphoneMixIsTheEchoReferenceAtTheCallsRate)
{
    bridge.mixRate = 44100.0;
    // 4410 samples at 44.1 kHz become 4800 at 48 kHz, ten frames of 480; nine are enough to wait
    // for, since the resampling may keep back the end of the last.
    const std::vector<float> mix (4410, 0.5f);   // 100 ms
    bridge.mixOut.write (mix.data(), (int) mix.size());
    ASSERT_TRUE (eventually ([&] { return library.processed().size() >= 9; }));
    const auto frames = library.processed();
    EXPECT_TRUE (std::all_of (frames.begin(), frames.end(), [] (const auto& f) { return f.reverse; }));
    EXPECT_LE (frames.size(), 10u) << "100 ms at 44.1 kHz makes at most ten 10 ms frames";
    // 0.5 × 32767 = 16383.5 is cut to 16383. The middle of the last frame lies well past the
    // resampler's start.
    EXPECT_EQ (frames.back().samples[240], 16383);
    EXPECT_TRUE (library.captured().empty());
}

TEST_F (RoomAudioTest, TheProducersTracksReachTheirOwnStreamsAtTheDeviceRate)
{
    bridge.incomingRate = 44100.0;
    for (int i = 0; i < 10; ++i)
    {
        // Ten frames of 480 samples per channel are 4800 at 48 kHz, so 4410 at the device's 44.1
        // kHz, give or take what the resampling holds. The 960 stereo values are also 480 per
        // channel, so both streams end up equally long.
        ASSERT_TRUE (deliver ("voice", frameOf (std::vector<int16_t> (480, 16384), 1)));
        ASSERT_TRUE (deliver ("music", frameOf (std::vector<int16_t> (960, -8192), 2)));
    }
    const auto voice = readAll (bridge.incomingA);
    const auto music = readAll (bridge.incomingB);
    EXPECT_NEAR ((double) voice.size(), 4410.0, 3.0);
    EXPECT_NEAR ((double) music.size(), 4410.0, 3.0);
    // 16384 / 32768 = 0.5 and -8192 / 32768 = -0.25. The last sample is compared because the
    // resampler has settled by then.
    EXPECT_NEAR (voice.back(), 0.5f, 1e-5f);
    EXPECT_NEAR (music.back(), -0.25f, 1e-5f);
}

TEST_F (RoomAudioTest, OppositeChannelsOfAStereoFrameCancelToSilence)
{
    std::vector<int16_t> interleaved;
    for (int i = 0; i < 480; ++i)
        interleaved.insert (interleaved.end(), { 1000, -1000 });
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (deliver ("voice", frameOf (interleaved, 2)));
    const auto voice = readAll (bridge.incomingA);
    // all_of also holds for an empty vector, so the test first makes sure that most of the 1440
    // samples sent came through.
    ASSERT_GT (voice.size(), 1000u);
    EXPECT_TRUE (std::all_of (voice.begin(), voice.end(), [] (float s) { return s == 0.0f; }));
}

TEST_F (RoomAudioTest, OnlyAudibleMusicCountsAsTheProducerPlaying)
{
    // A time other than the 1000 of the setup shows that the stamp is taken when the music
    // arrives.
    clock.set (7000.0);
    ASSERT_TRUE (deliver ("voice", frameOf (std::vector<int16_t> (480, 20000), 1)));
    ASSERT_TRUE (deliver ("music", frameOf (std::vector<int16_t> (480, 9), 1)));   // 0.000275
    EXPECT_EQ (bridge.lastIncomingMusicMs, -1);
    // Negative on purpose: loudness goes by magnitude, so -10 counts where 9 did not. The loud
    // voice frame before left the stamp at -1, as only the music track sets it.
    ASSERT_TRUE (deliver ("music", frameOf (std::vector<int16_t> (480, -10), 1)));   // 0.000305
    EXPECT_EQ (bridge.lastIncomingMusicMs, 7000);
}

TEST_F (RoomAudioTest, FramesStopWithTheRoom)
{
    room->setTarget ({}, {});
    // The room leaves on its own thread; a frame delivered before that could still find it.
    ASSERT_TRUE (eventually ([&] { return bridge.voiceState == VoiceBridge::idle; }));
    EXPECT_FALSE (deliver ("voice", frameOf (std::vector<int16_t> (480, 100), 1)));
    EXPECT_EQ (bridge.incomingA.fifo.numReady(), 0);
}

struct Conversion
{
    float in;
    int16_t out;
};

class FrameBuilding : public testing::TestWithParam<Conversion> {};

TEST_P (FrameBuilding, ScalesBy32767AndClamps)
{
    auto frame = VoiceChat::emptyCallFrame();
    // Asserted, not just expected, because index 479 is read below.
    ASSERT_EQ (frame.samplesPerChannel(), 480);
    EXPECT_EQ (frame.sampleRate(), 48000);
    EXPECT_EQ (frame.numChannels(), 1);
    const std::vector<float> samples (480, GetParam().in);
    VoiceChat::fillCallFrame (frame, samples.data());
    EXPECT_EQ (frame.data()[0], GetParam().out);
    // First and last sample together show that the whole frame was filled.
    EXPECT_EQ (frame.data()[479], GetParam().out);
}

// The fraction is dropped toward zero: ±16383.5 gives ±16383. Clamping reaches one step further
// down than scaling does, so -1.0 gives -32767 but -1.5 gives -32768.
INSTANTIATE_TEST_SUITE_P (Values, FrameBuilding,
                          testing::Values (Conversion { 0.0f, 0 }, Conversion { 0.5f, 16383 }, Conversion { -0.5f, -16383 },
                                           Conversion { 1.0f, 32767 }, Conversion { -1.0f, -32767 },
                                           Conversion { 1.5f, 32767 }, Conversion { -1.5f, -32768 }));

struct MixDown
{
    std::vector<int16_t> interleaved;
    int channels;
    float mono;
};

class MixingDown : public testing::TestWithParam<MixDown> {};

TEST_P (MixingDown, SumsTheChannelsOverChannelsTimes32768)
{
    std::vector<float> mono;
    VoiceChat::mixDownToMono (frameOf (GetParam().interleaved, GetParam().channels), mono);
    // One mono sample for each group of channels: two values in one channel make two samples, in
    // two channels one.
    ASSERT_EQ (mono.size(), GetParam().interleaved.size() / (size_t) GetParam().channels);
    EXPECT_FLOAT_EQ (mono[0], GetParam().mono);
}

// The three-channel case sums to -98304, beyond 16 bits, so the sum needs a wider type; divided by
// 3 × 32768 it is -1.
INSTANTIATE_TEST_SUITE_P (Frames, MixingDown,
                          testing::Values (MixDown { { 16384, 16384 }, 1, 0.5f }, MixDown { { 1000, -1000 }, 2, 0.0f },
                                           MixDown { { 16384, 16384 }, 2, 0.5f },
                                           MixDown { { -32768, -32768, -32768 }, 3, -1.0f }));
} // namespace
} // namespace ln::test
