// The Opus beat stream with real packets from libopus's encoder.

#include "engine/BeatBuffer.h"
#include "engine/BeatDecoder.h"
#include "tests/support/OpusBeatSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ln::test
{
namespace
{

using Packets = std::vector<juce::MemoryBlock>;

// Packets of frameLength samples cut from one continuous tone.
Packets tonePackets (int count, int frameLength = 960)
{
    // The tone is made in one go for all the packets, so its phase runs on across their borders:
    // packet 2 of 960 samples begins at sample 1920.
    const auto tone = stereoTone (count * frameLength, 440.0);
    // One encoder serves the whole list and carries its state from packet to packet, so the
    // packets belong in this order. Each call of tonePackets starts with a new encoder.
    devstack::OpusFrameEncoder encoder (128000);
    Packets packets;
    for (int i = 0; i < count; ++i)
        packets.push_back (encoder.encode (tone, i * frameLength, frameLength));
    return packets;
}

class OpusStream : public testing::Test
{
protected:
    // Packs the arguments into one message and returns the pieces the decoder hands on during that
    // call. The decoder belongs to the fixture, so a later send continues the stream an earlier
    // one left open, and tests depend on the order of their calls.
    std::vector<Piece> send (int32_t numSamples, uint8_t flags, int16_t preSkip, const Packets& packets,
                             double rate = 48000.0, int64_t startSample = 0)
    {
        const auto message = writeOpusBeatMessage (beatTransport (startSample, rate), numSamples, flags, preSkip, packets);
        std::vector<Piece> pieces;
        decoder.decode (static_cast<const uint8_t*> (message.getData()), message.getSize(),
                        [&pieces] (Piece&& piece) { pieces.push_back (std::move (piece)); });
        return pieces;
    }

    // The flags are bits: start | end opens and closes a stream within one message, and 0
    // continues the one that is open.
    static constexpr uint8_t start = OpusBeatMessage::startFlag;
    static constexpr uint8_t end = OpusBeatMessage::endFlag;
    BeatDecoder decoder;
};

TEST_F (OpusStream, EndFlagFillsTheStretchWithSilenceAndStopsTheStream)
{
    const auto packets = tonePackets (1);
    const auto pieces = send (960, start | end, 60, packets);   // 960 decoded, 60 skipped: 900 for 960

    ASSERT_EQ (pieces.size(), 1u);
    ASSERT_EQ (pieces[0].length(), 960);
    // The reference is the same packet decoded without a skip, so sample i of the piece must equal
    // sample i + 60 exactly, with no tolerance.
    const auto reference = referenceDecode (packets);
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < 900; ++i)
            ASSERT_EQ (pieces[0].audio.getSample (channel, i), reference[(size_t) channel][(size_t) i + 60]) << i;
        for (int i = 900; i < 960; ++i)
            ASSERT_EQ (pieces[0].audio.getSample (channel, i), 0.0f) << i;
    }

    // This message starts at sample 960, right where the last one ended, so it is the missing
    // start flag that leaves it without a piece.
    EXPECT_TRUE (send (960, end, 0, tonePackets (1), 48000.0, 960).empty());
}

// One rate and preSkip, with the samples the stream must lose. preSkip counts samples at 48 kHz,
// dropped counts them at the stream's own rate.
struct SkipCase
{
    double rate;
    int16_t preSkip;
    int dropped;
};

// How many samples packets of 960 make at the stream's rate before any skipping: at 44.1 kHz, what the
// windowed-sinc interpolator gives when each packet lets it make floor((n − 2) / ratio) − 1 more.
int madeFrom (int packets, double rate)
{
    if (rate == 48000.0)
        return packets * 960;
    // Input samples used for each output sample: 48000 / 44100 is about 1.088.
    const auto ratio = 48000.0 / rate;
    juce::WindowedSincInterpolator interpolator;
    std::vector<float> in, out;
    auto made = 0;
    for (int i = 0; i < packets; ++i)
    {
        // Silence is enough here, since only the counts matter. Samples left over from the last
        // packet stay at the front and count towards this one.
        in.resize (in.size() + 960, 0.0f);
        // For the first packet, floor (958 / 1.088) − 1 = 879 samples.
        const auto produce = (int) std::floor ((double) (in.size() - 2) / ratio) - 1;
        out.resize ((size_t) produce);
        // process returns how many input samples it used up, and just those are removed. The
        // interpolator lives outside the loop because its position between two samples carries
        // over.
        in.erase (in.begin(), in.begin() + interpolator.process (ratio, in.data(), out.data(), produce));
        made += produce;
    }
    return made;
}

class OpusPreSkip : public OpusStream, public testing::WithParamInterface<SkipCase> {};

// The stream's first samples are skipped; at 44.1 kHz the skip also covers the resampler's delay, so even a
// preSkip of 0 drops lround(100 × 44100 / 48000 + 100) = 192.
TEST_P (OpusPreSkip, DropsTheFirstSamplesOfTheStream)
{
    constexpr int packetCount = 8;
    const auto packets = tonePackets (packetCount);
    // Decodes the packets before any stretch asks for them, then asks for 100000 samples, far more
    // than the 7680 they hold. Without an end flag no silence is added, so the piece is just what
    // the skip left. The start flag lets the same decoder run a second time, and an empty buffer
    // makes the length check fail if there isn't exactly one piece.
    const auto everything = [&] (int16_t preSkip)
    {
        send (0, start, preSkip, packets, GetParam().rate);
        const auto pieces = send (100000, 0, 0, {}, GetParam().rate);
        return pieces.size() == 1 ? pieces[0].audio : juce::AudioBuffer<float>();
    };
    const auto skipped = everything (GetParam().preSkip);
    ASSERT_EQ (skipped.getNumSamples(), madeFrom (packetCount, GetParam().rate) - GetParam().dropped);

    // What is left is the tail of the stream: the same samples a smaller skip leaves, further in.
    const auto reference = everything (0);
    // For a preSkip of 312 at 44.1 kHz this is 479 − 192 = 287, so sample 0 here is sample 287 of
    // the reference.
    const auto extra = reference.getNumSamples() - skipped.getNumSamples();
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < skipped.getNumSamples(); ++i)
            ASSERT_EQ (skipped.getSample (channel, i), reference.getSample (channel, i + extra)) << i;
}

// A negative preSkip counts as 0 and one above 4800 as 4800. At 44.1 kHz, 312 gives lround (412 ×
// 0.91875 + 100) = 479, and 6000 gives lround (4900 × 0.91875 + 100) = 4602.
INSTANTIATE_TEST_SUITE_P (Rates, OpusPreSkip,
                          testing::Values (SkipCase { 48000.0, 312, 312 }, SkipCase { 44100.0, 312, 479 },
                                           SkipCase { 44100.0, 0, 192 }, SkipCase { 48000.0, -5, 0 },
                                           SkipCase { 48000.0, 6000, 4800 }, SkipCase { 44100.0, 6000, 4602 }),
                          [] (const testing::TestParamInfo<SkipCase>& info)
                          {
                              return "At" + std::to_string ((int) info.param.rate) + "PreSkip"
                                     + (info.param.preSkip < 0 ? "Minus" + std::to_string (-info.param.preSkip)
                                                               : std::to_string (info.param.preSkip));
                          });

TEST_F (OpusStream, StretchWaitsWhileLessThanFiveMillisecondsIsDecoded)
{
    EXPECT_TRUE (send (1000, start, 90, tonePackets (1, 120)).empty());   // 30 decoded, 240 needed
    EXPECT_TRUE (send (0, 0, 0, {}).empty());

    // The end flag lifts the five-millisecond minimum: the 30 samples come out with the other 970
    // of the stretch in one piece.
    const auto flushed = send (0, end, 0, {});
    ASSERT_EQ (flushed.size(), 1u);
    EXPECT_EQ (flushed[0].length(), 1000);
    EXPECT_EQ (flushed[0].startSample, 0);
}

TEST_F (OpusStream, AudioAheadOfEveryStretchIsHeldOnlyUpToTheBeatBuffersSize)
{
    constexpr int held = BeatBuffer::ringCapacity;
    // The division rounds down, but 20 further packets still take the audio more than 19 × 960
    // samples past the limit.
    const auto packets = tonePackets (held / 960 + 20);
    EXPECT_TRUE (send (0, start, 0, packets).empty());

    const auto stretch = (int32_t) packets.size() * 960;
    const auto flushed = send (stretch, end, 0, {});
    ASSERT_EQ (flushed.size(), 1u);
    ASSERT_EQ (flushed[0].length(), stretch);
    const auto& audio = flushed[0].audio;
    // The tone reaches right up to the limit and exact silence follows, so what was decoded beyond
    // it was not kept.
    EXPECT_GT (audio.getMagnitude (held - 960, 960), 0.1f);
    EXPECT_EQ (audio.getMagnitude (held, stretch - held), 0.0f);
}

TEST_F (OpusStream, StretchIsEmittedInPartsFollowingTheSubPieceRule)
{
    // 3 × 120 − 60 = 300 samples are over the 240 needed, so they come out at once and 700 of the
    // stretch stay open.
    const auto first = send (1000, start, 60, tonePackets (3, 120), 48000.0, 48000);   // 300 decoded
    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (first[0].length(), 300);
    EXPECT_EQ (first[0].startSample, 48000);

    // This message brings packets but no stretch of its own, so the piece takes its position from
    // the open one: 48000 + 300, or quarter note 120.75.
    const auto rest = send (0, 0, 0, tonePackets (1));
    ASSERT_EQ (rest.size(), 1u);
    EXPECT_EQ (rest[0].length(), 700);
    EXPECT_EQ (rest[0].startSample, 48300);
    EXPECT_DOUBLE_EQ (rest[0].startPpq, 48300.0 * 120.0 / (48000.0 * 60.0));
    EXPECT_EQ (rest[0].bar, first[0].bar);
}

TEST_F (OpusStream, StartAfterABrokenPacketBeginsAfresh)
{
    auto broken = writeOpusBeatMessage (beatTransport (0, 48000.0), 0, start, 0, tonePackets (2));
    static_cast<uint8_t*> (broken.getData())[63] = 3;   // a third packet that isn't there
    decoder.decode (static_cast<const uint8_t*> (broken.getData()), broken.getSize(), [] (Piece&&) {});

    const auto later = tonePackets (4);
    // A packet from the middle of an encoder's run decodes differently after other packets than in
    // a new decoder. Matching the reference exactly therefore shows that nothing of the broken
    // stream remained.
    const Packets last { later[3] };
    const auto pieces = send (960, start | end, 0, last);
    ASSERT_EQ (pieces.size(), 1u);
    const auto reference = referenceDecode (last);
    for (int i = 0; i < 960; ++i)
        ASSERT_EQ (pieces[0].audio.getSample (0, i), reference[0][(size_t) i]) << i;
}

TEST_F (OpusStream, MessageAtAnotherRateThanTheStreamIsIgnored)
{
    send (0, start, 0, tonePackets (1));
    // 882 samples at 44.1 kHz last as long as 960 at 48 kHz, so only the rate is out of place. Its
    // end flag must have no effect either: the next message still gets the stream's audio.
    EXPECT_TRUE (send (882, end, 0, {}, 44100.0).empty());
    EXPECT_EQ (send (960, end, 0, {}).size(), 1u);
}

} // namespace
} // namespace ln::test
