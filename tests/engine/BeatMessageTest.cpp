// Beat messages as bytes on the wire, written out field by field from the header layout, so these tests
// check the reader against the layout itself rather than against our own writer.

#include "engine/BeatDecoder.h"
#include "tests/support/OpusBeatSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ln::test
{
namespace
{

using Bytes = std::vector<uint8_t>;

// RSP2, take 0, startSample 0, startPpq 0.0, bar 0, 120 bpm, 4/4, 48000 Hz, 1 channel, 0 samples.
const Bytes uncompressedHeader {
    0x32, 0x50, 0x53, 0x52,                            //  0 tag "RSP2"
    0x00, 0x00, 0x00, 0x00,                            //  4 take 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,    //  8 startSample 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,    // 16 startPpq 0.0
    0x00, 0x00, 0x00, 0x00,                            // 24 bar 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5E, 0x40,    // 28 bpm 120.0
    0x04, 0x00, 0x00, 0x00,                            // 36 numerator 4
    0x04, 0x00, 0x00, 0x00,                            // 40 denominator 4
    0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0xE7, 0x40,    // 44 sampleRate 48000.0
    0x01, 0x00, 0x00, 0x00,                            // 52 channels 1
    0x00, 0x00, 0x00, 0x00,                            // 56 numSamples 0
};

const Bytes opusTag { 0x4F, 0x50, 0x53, 0x52 };           // "RSPO"
const Bytes flacTag { 0x46, 0x50, 0x53, 0x52 };           // "RSPF"
const Bytes noOpusFields { 0x00, 0x00, 0x00, 0x00, 0x00 }; // flags 0, preSkip 0, packetCount 0

Bytes patched (Bytes message, size_t offset, const Bytes& field)
{
    std::copy (field.begin(), field.end(), message.begin() + (long) offset);
    return message;
}

Bytes joined (Bytes first, const Bytes& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// The RSPO layout's minimum: the header and the three Opus fields, no packets.
Bytes opusMessage()
{
    return joined (patched (uncompressedHeader, 0, opusTag), noOpusFields);
}

struct Decoded
{
    bool accepted = false;
    std::vector<Piece> pieces;
};

Decoded decodeWith (BeatDecoder& decoder, const Bytes& message)
{
    Decoded result;
    result.accepted = decoder.decode (message.data(), message.size(),
                                      [&result] (Piece&& piece) { result.pieces.push_back (std::move (piece)); });
    return result;
}

Decoded decode (const Bytes& message)
{
    BeatDecoder decoder;
    return decodeWith (decoder, message);
}

struct FieldCase
{
    const char* name;
    size_t offset;
    Bytes value;
    bool accepted;
};

std::string caseName (const testing::TestParamInfo<FieldCase>& info) { return info.param.name; }

// Fields shared by every layout, with the values at both ends of each accepted range.
const FieldCase sharedFieldCases[] = {
    { "TakeMinus1", 4, { 0xFF, 0xFF, 0xFF, 0xFF }, false },
    { "BpmZero", 28, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }, false },
    { "BpmSmallestAboveZero", 28, { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }, true },
    { "BpmJustBelow1000", 28, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0x8F, 0x40 }, true },
    { "Bpm1000", 28, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x8F, 0x40 }, false },
    { "BpmNaN", 28, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F }, false },
    { "Numerator0", 36, { 0x00, 0x00, 0x00, 0x00 }, false },
    { "Numerator1", 36, { 0x01, 0x00, 0x00, 0x00 }, true },
    { "Numerator64", 36, { 0x40, 0x00, 0x00, 0x00 }, true },
    { "Numerator65", 36, { 0x41, 0x00, 0x00, 0x00 }, false },
    { "Denominator0", 40, { 0x00, 0x00, 0x00, 0x00 }, false },
    { "Denominator1", 40, { 0x01, 0x00, 0x00, 0x00 }, true },
    { "Denominator64", 40, { 0x40, 0x00, 0x00, 0x00 }, true },
    { "Denominator65", 40, { 0x41, 0x00, 0x00, 0x00 }, false },
    { "Channels0", 52, { 0x00, 0x00, 0x00, 0x00 }, false },
    { "Channels8", 52, { 0x08, 0x00, 0x00, 0x00 }, true },
    { "Channels9", 52, { 0x09, 0x00, 0x00, 0x00 }, false },
    { "StartSampleNegative", 8, { 0x80, 0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, true },
    { "StartSampleLargestAccepted", 8, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0x00 }, true },
    { "StartSampleTwoTo53", 8, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00 }, false },
    { "StartPpqNegative", 16, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xBF }, true },
    { "StartPpqInfinite", 16, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x7F }, false },
    { "StartPpqTenMillion", 16, { 0x00, 0x00, 0x00, 0x00, 0xD0, 0x12, 0x63, 0x41 }, true },
    { "StartPpqMinusTenMillion", 16, { 0x00, 0x00, 0x00, 0x00, 0xD0, 0x12, 0x63, 0xC1 }, true },
    { "StartPpqHundredMillion", 16, { 0x00, 0x00, 0x00, 0x00, 0x84, 0xD7, 0x97, 0x41 }, false },
    { "StartPpqTenToThe17", 16, { 0x00, 0xA0, 0xD8, 0x85, 0x57, 0x34, 0x76, 0x43 }, false },
    { "StartSampleBeyondAnySession", 8, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40 }, false },
};

class UncompressedHeaderField : public testing::TestWithParam<FieldCase> {};

TEST_P (UncompressedHeaderField, AcceptedOnlyInsideItsRange)
{
    EXPECT_EQ (decode (patched (uncompressedHeader, GetParam().offset, GetParam().value)).accepted, GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P (Rsp2, UncompressedHeaderField, testing::ValuesIn (sharedFieldCases), caseName);

class OpusHeaderField : public testing::TestWithParam<FieldCase> {};

TEST_P (OpusHeaderField, AcceptedOnlyInsideItsRange)
{
    EXPECT_EQ (decode (patched (opusMessage(), GetParam().offset, GetParam().value)).accepted, GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P (Rspo, OpusHeaderField, testing::ValuesIn (sharedFieldCases), caseName);

// The rate only the uncompressed and FLAC layouts range over; numSamples needs no payload in RSPO.
const FieldCase rateCases[] = {
    { "Rate7999", 44, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0xBF, 0x40 }, false },
    { "Rate8000", 44, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0xBF, 0x40 }, true },
    { "Rate384000", 44, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x17, 0x41 }, true },
    { "Rate384001", 44, { 0x00, 0x00, 0x00, 0x00, 0x04, 0x70, 0x17, 0x41 }, false },
};

INSTANTIATE_TEST_SUITE_P (Rsp2Rate, UncompressedHeaderField, testing::ValuesIn (rateCases), caseName);

const FieldCase opusOnlyCases[] = {
    { "Take1", 4, { 0x01, 0x00, 0x00, 0x00 }, false },
    { "Rate44100", 44, { 0x00, 0x00, 0x00, 0x00, 0x80, 0x88, 0xE5, 0x40 }, true },
    { "Rate32000", 44, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0xDF, 0x40 }, false },
    { "Rate384000", 44, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x17, 0x41 }, false },
    { "NumSamplesMinus1", 56, { 0xFF, 0xFF, 0xFF, 0xFF }, false },
    { "NumSamplesMinimumInt", 56, { 0x00, 0x00, 0x00, 0x80 }, false },
    { "NumSamples11520000", 56, { 0x00, 0xC8, 0xAF, 0x00 }, true },
    { "NumSamples11520001", 56, { 0x01, 0xC8, 0xAF, 0x00 }, false },
};

INSTANTIATE_TEST_SUITE_P (RspoOnly, OpusHeaderField, testing::ValuesIn (opusOnlyCases), caseName);

TEST (UncompressedMessage, TakePieceIsReadButNotPlayed)
{
    const auto take7 = decode (patched (uncompressedHeader, 4, { 0x07, 0x00, 0x00, 0x00 }));
    EXPECT_TRUE (take7.accepted);
    EXPECT_TRUE (take7.pieces.empty());
}

// 1 channel, 2 samples: 0.5 and -0.25.
const Bytes twoSamples = joined (patched (uncompressedHeader, 56, { 0x02, 0x00, 0x00, 0x00 }),
                                 { 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBE });

TEST (UncompressedMessage, CarriesTheHeaderAndTheSamples)
{
    const auto withTransport = patched (patched (patched (twoSamples, 8, { 0x10, 0x27, 0, 0, 0, 0, 0, 0 }),   // 10000
                                                 24, { 0x03, 0x00, 0x00, 0x00 }),                             // bar 3
                                        16, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x40 });              // 10.0
    const auto result = decode (withTransport);
    ASSERT_EQ (result.pieces.size(), 1u);
    const auto& piece = result.pieces[0];
    EXPECT_EQ (piece.startSample, 10000);
    EXPECT_EQ (piece.startPpq, 10.0);
    EXPECT_EQ (piece.bar, 3);
    EXPECT_EQ (piece.bpm, 120.0);
    EXPECT_EQ (piece.sampleRate, 48000.0);
    ASSERT_EQ (piece.audio.getNumChannels(), 1);
    ASSERT_EQ (piece.length(), 2);
    EXPECT_EQ (piece.audio.getSample (0, 0), 0.5f);
    EXPECT_EQ (piece.audio.getSample (0, 1), -0.25f);
}

struct LengthCase
{
    const char* name;
    Bytes message;
};

class UncompressedLengthMismatch : public testing::TestWithParam<LengthCase> {};

TEST_P (UncompressedLengthMismatch, DropsTheMessage)
{
    const auto result = decode (GetParam().message);
    EXPECT_FALSE (result.accepted);
    EXPECT_TRUE (result.pieces.empty());
}

INSTANTIATE_TEST_SUITE_P (
    Rsp2, UncompressedLengthMismatch,
    testing::Values (LengthCase { "OneByteShort", Bytes (twoSamples.begin(), twoSamples.end() - 1) },
                     LengthCase { "OneByteOver", joined (twoSamples, { 0x00 }) },
                     LengthCase { "TwoChannelsAnnounced", patched (twoSamples, 52, { 0x02, 0x00, 0x00, 0x00 }) },
                     LengthCase { "ShorterThanTheHeader", Bytes (uncompressedHeader.begin(), uncompressedHeader.end() - 1) },
                     LengthCase { "NotANumber", patched (twoSamples, 60, { 0x00, 0x00, 0xC0, 0x7F }) }),
    [] (const testing::TestParamInfo<LengthCase>& info) { return std::string (info.param.name); });

// A FLAC stream of 100 stereo samples, as juce::FlacAudioFormat writes it at 24 bits.
Bytes flacStream()
{
    juce::MemoryBlock block;
    {
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), 48000.0, 2, 24, {}, 0));
        juce::AudioBuffer<float> audio (2, 100);
        for (int i = 0; i < 100; ++i)
        {
            audio.setSample (0, i, (float) i / 128.0f);
            audio.setSample (1, i, -(float) i / 256.0f);
        }
        writer->writeFromAudioSampleBuffer (audio, 0, 100);
    }
    return bytesOf (block);
}

// The same stream with its STREAMINFO claiming another total length (36 bits from byte 21's low nibble).
Bytes claimingLength (uint32_t total)
{
    auto stream = flacStream();
    stream[21] &= 0xF0;
    for (int i = 0; i < 4; ++i)
        stream[(size_t) (22 + i)] = (uint8_t) (total >> (24 - 8 * i));
    return stream;
}

// RSPF header: 2 channels, 100 samples.
Bytes flacHeader (Bytes channels, Bytes numSamples)
{
    return patched (patched (patched (uncompressedHeader, 0, flacTag), 52, channels), 56, numSamples);
}

TEST (FlacMessage, YieldsTheStreamsSamples)
{
    const auto result = decode (joined (flacHeader ({ 0x02, 0, 0, 0 }, { 0x64, 0, 0, 0 }), flacStream()));
    ASSERT_TRUE (result.accepted);
    ASSERT_EQ (result.pieces.size(), 1u);
    const auto& audio = result.pieces[0].audio;
    ASSERT_EQ (audio.getNumChannels(), 2);
    ASSERT_EQ (audio.getNumSamples(), 100);
    EXPECT_NEAR (audio.getSample (0, 99), 99.0f / 128.0f, 1.0e-6f);
    EXPECT_NEAR (audio.getSample (1, 99), -99.0f / 256.0f, 1.0e-6f);
}

// FLAC has no room for a ninth channel; the refused writer must leave nothing behind (LeakSanitizer).
TEST (FlacMessage, APieceTheWriterRefusesGivesAnEmptyMessage)
{
    Piece piece;
    piece.audio.setSize (9, 100);
    piece.audio.clear();
    EXPECT_EQ (writeFlacMessage (piece).getSize(), 0u);
}

class FlacMismatch : public testing::TestWithParam<LengthCase> {};

TEST_P (FlacMismatch, DropsTheMessage)
{
    const auto result = decode (GetParam().message);
    EXPECT_FALSE (result.accepted);
    EXPECT_TRUE (result.pieces.empty());
}

INSTANTIATE_TEST_SUITE_P (
    Rspf, FlacMismatch,
    testing::Values (LengthCase { "OneChannelAnnounced", joined (flacHeader ({ 0x01, 0, 0, 0 }, { 0x64, 0, 0, 0 }), flacStream()) },
                     LengthCase { "ThreeChannelsAnnounced", joined (flacHeader ({ 0x03, 0, 0, 0 }, { 0x64, 0, 0, 0 }), flacStream()) },
                     LengthCase { "OneSampleMoreAnnounced", joined (flacHeader ({ 0x02, 0, 0, 0 }, { 0x65, 0, 0, 0 }), flacStream()) },
                     LengthCase { "OneSampleFewerAnnounced", joined (flacHeader ({ 0x02, 0, 0, 0 }, { 0x63, 0, 0, 0 }), flacStream()) },
                     LengthCase { "StreamClaimsWhatItsFramesLack", joined (flacHeader ({ 0x02, 0, 0, 0 }, { 0x40, 0x42, 0x0F, 0 }), claimingLength (1'000'000)) },
                     LengthCase { "LongerThanTheBeatBuffer", joined (flacHeader ({ 0x02, 0, 0, 0 }, { 0x01, 0, 0x10, 0 }), claimingLength (1'048'577)) },
                     LengthCase { "NoStreamAtAll", flacHeader ({ 0x02, 0, 0, 0 }, { 0x64, 0, 0, 0 }) },
                     LengthCase { "NotFlac", joined (flacHeader ({ 0x02, 0, 0, 0 }, { 0x64, 0, 0, 0 }), Bytes (200, 0x5A)) }),
    [] (const testing::TestParamInfo<LengthCase>& info) { return std::string (info.param.name); });

TEST (OpusMessage, NeedsAtLeast65Bytes)
{
    const auto full = opusMessage();
    for (size_t size = 60; size < full.size(); ++size)
        EXPECT_FALSE (decode (Bytes (full.begin(), full.begin() + (long) size)).accepted) << size;
    EXPECT_TRUE (decode (full).accepted);
}

TEST (BeatMessage, OtherTagsAreNotBeatMessages)
{
    EXPECT_FALSE (decode (patched (uncompressedHeader, 0, { 0x4B, 0x41, 0x53, 0x52 })).accepted);   // "RSAK"
    EXPECT_FALSE (decode ({ 0x32, 0x50, 0x53 }).accepted);
    EXPECT_FALSE (decode ({}).accepted);
}

// flags 3 (start and end), preSkip 0, one packet; the stretch is 960 samples.
Bytes oneStretchWithPacket (const Bytes& packetLengthAndBytes)
{
    const auto header = patched (patched (uncompressedHeader, 0, opusTag), 56, { 0xC0, 0x03, 0x00, 0x00 });
    return joined (joined (header, { 0x03, 0x00, 0x00, 0x01, 0x00 }), packetLengthAndBytes);
}

Bytes realPacket()
{
    devstack::OpusFrameEncoder encoder (128000);
    const auto packet = bytesOf (encoder.encode (stereoTone (960, 440.0), 0, 960));
    return joined ({ (uint8_t) (packet.size() & 0xFF), (uint8_t) (packet.size() >> 8) }, packet);
}

TEST (OpusPacketLength, AWellFormedPacketFillsTheStretch)
{
    const auto result = decode (oneStretchWithPacket (realPacket()));
    ASSERT_EQ (result.pieces.size(), 1u);
    EXPECT_EQ (result.pieces[0].length(), 960);
}

class OpusPacketLength : public testing::TestWithParam<LengthCase> {};

// A broken packet stops the stream: the message's stretch is never dealt, not even as silence at its end,
// and so is every message after it until the next start.
TEST_P (OpusPacketLength, BrokenLengthStopsTheStream)
{
    BeatDecoder decoder;
    EXPECT_TRUE (decodeWith (decoder, GetParam().message).pieces.empty());

    const auto endOnly = joined (patched (patched (uncompressedHeader, 0, opusTag), 56, { 0xC0, 0x03, 0x00, 0x00 }),
                                 { 0x02, 0x00, 0x00, 0x00, 0x00 });
    EXPECT_TRUE (decodeWith (decoder, endOnly).pieces.empty());
    EXPECT_EQ (decodeWith (decoder, oneStretchWithPacket (realPacket())).pieces.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P (
    Rspo, OpusPacketLength,
    testing::Values (LengthCase { "Zero", oneStretchWithPacket ({ 0x00, 0x00 }) },
                     LengthCase { "Negative", oneStretchWithPacket (joined ({ 0xFF, 0xFF }, Bytes (100, 0x00))) },
                     LengthCase { "Length1501", oneStretchWithPacket (joined ({ 0xDD, 0x05 }, Bytes (1501, 0xFC))) },
                     LengthCase { "RunsPastTheEnd", oneStretchWithPacket ({ 0x0A, 0x00, 0xFC, 0xFF, 0xFE, 1, 2, 3, 4, 5, 6 }) },
                     LengthCase { "LengthCutShort", oneStretchWithPacket ({ 0x0A }) },
                     LengthCase { "CountBeyondThePackets", [] {
                         auto message = oneStretchWithPacket (realPacket());
                         message[63] = 0x02;
                         return message;
                     }() }),
    [] (const testing::TestParamInfo<LengthCase>& info) { return std::string (info.param.name); });

} // namespace
} // namespace ln::test
