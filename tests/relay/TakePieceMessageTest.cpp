/*
 * Checks the bytes that ln::wire::takePiece builds for one piece of a recorded take, uncompressed
 * and as FLAC, with and without a number header in front. The expected bytes are written by hand
 * and joined from shared parts: headerAfterTag serves both forms, and numberedHeader goes in front
 * of either. The uncompressed cases compare the whole message. The FLAC cases compare the fixed
 * header, then decode the rest and compare it with the same samples rounded through 24 bits. The
 * last test covers a piece that FLAC cannot hold.
 */
#include "relay/TakePieceMessage.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// The left operand is taken by value, so a shared constant can start a chain of joins without
// being changed.
Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

// Its four bytes all differ, so a wrong byte order would show: little-endian it is 04 03 02 01.
constexpr int32_t takeKey = 0x01020304;
constexpr int32_t sequence = 5;

// Take 3 at sample 246,000, quarter note 10.25, bar 2, 120 bpm, 4/4, 48 kHz, one channel.
ln::Piece takePiece (int channels, std::vector<float> samples)
{
    // Tempo, time signature and sample rate are not set here, so the 120 bpm, 4/4 and 48 kHz in
    // the expected header rest on the defaults of ln::Piece.
    ln::Piece piece;
    piece.take = 3;
    piece.startSample = 246000;
    piece.startPpq = 10.25;
    piece.bar = 2;
    piece.audio.setSize (channels, (int) samples.size());
    for (int channel = 0; channel < channels; ++channel)
        piece.audio.copyFrom (channel, 0, samples.data(), (int) samples.size());
    return piece;
}

// The number in each comment is the offset in an unnumbered message, where the tag takes bytes 0
// to 3. Integers are little-endian: 246000 is 0x03C0F0, hence F0 C0 03. The last field ends at
// byte 55, and the sample count follows at 56.
const Bytes headerAfterTag {
    0x03, 0x00, 0x00, 0x00,                            //  4 take 3
    0xF0, 0xC0, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,    //  8 startSample 246000
    0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x24, 0x40,    // 16 startPpq 10.25
    0x02, 0x00, 0x00, 0x00,                            // 24 bar 2
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5E, 0x40,    // 28 bpm 120.0
    0x04, 0x00, 0x00, 0x00,                            // 36 numerator 4
    0x04, 0x00, 0x00, 0x00,                            // 40 denominator 4
    0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0xE7, 0x40,    // 44 sampleRate 48000.0
    0x01, 0x00, 0x00, 0x00,                            // 52 channels 1
};

// Constants in one file are initialised in the order they are defined, so this must stay below
// headerAfterTag, which it copies.
const Bytes uncompressedPiece = Bytes { 0x32, 0x50, 0x53, 0x52 }   // "RSP2"
    + headerAfterTag
    + Bytes { 0x03, 0x00, 0x00, 0x00 }                               // 56 numSamples 3
    + Bytes { 0x00, 0x00, 0x00, 0x3F,                                // 0.5f
              0x00, 0x00, 0x80, 0xBE,                                // -0.25f
              0x00, 0x00, 0x80, 0x3F };                              // 1.0f

// These 12 bytes shift each offset of the message behind them by 12.
const Bytes numberedHeader { 0x50, 0x54, 0x53, 0x52,   // "RSTP"
                             0x04, 0x03, 0x02, 0x01,   // take key 0x01020304
                             0x05, 0x00, 0x00, 0x00 }; // sequence 5

struct UncompressedCase
{
    std::string name;
    ln::wire::TakePieceFormat format;
    Bytes expected;
    // The start sample for an unnumbered message, the sequence for a numbered one.
    int64_t identity;
};

// GoogleTest calls this to print a parameter, so a failure shows the case's name rather than its
// fields.
void PrintTo (const UncompressedCase& c, std::ostream* os) { *os << c.name; }

class UncompressedTakePiece : public testing::TestWithParam<UncompressedCase> {};

TEST_P (UncompressedTakePiece, MatchesItsHandWrittenBytes)
{
    // All three samples are exact in binary floating point, so their bytes can be written down
    // without rounding.
    const auto built = ln::wire::takePiece (takePiece (1, { 0.5f, -0.25f, 1.0f }), GetParam().format, takeKey, sequence);
    EXPECT_EQ (toBytes (built.message), GetParam().expected);
    EXPECT_EQ (built.identity, GetParam().identity);
}

// As the cases here and in the FLAC test show, the first flag permits FLAC, the second adds the
// number header, and the third asks for uncompressed audio even when the first is set.
INSTANTIATE_TEST_SUITE_P (
    TakePieceMessage, UncompressedTakePiece,
    testing::Values (UncompressedCase { "ProducerWithoutFlac", { false, false, false }, uncompressedPiece, 246000 },
                     UncompressedCase { "ArtistChoseUncompressed", { true, false, true }, uncompressedPiece, 246000 },
                     UncompressedCase { "Numbered", { false, true, false }, numberedHeader + uncompressedPiece, sequence },
                     UncompressedCase { "NumberedAndUncompressed", { true, true, true }, numberedHeader + uncompressedPiece,
                                        sequence }),
    [] (const testing::TestParamInfo<UncompressedCase>& info) { return info.param.name; });

// Loud, quiet, off the 24-bit grid and out of range, as a microphone may give them.
std::vector<float> sungSamples()
{
    std::vector<float> values { 1.5f, 1.0f, 0.75f, 1.0f / 3.0f, 1.0e-7f, 0.0f, -1.0e-7f, -0.5f, -1.0f, -2.0f };
    // The fixed seed gives the same samples on each run. With the ten above they make 4010.
    juce::Random random (6);
    for (int i = 0; i < 4000; ++i)
        values.push_back (random.nextFloat() * 2.0f - 1.0f);
    return values;
}

// The samples as a 24-bit take file holds them, which is what the producer's copy must decode to.
std::vector<float> asIn24BitTakeFile (const std::vector<float>& samples)
{
    using namespace juce;
    const auto count = (int) samples.size();
    std::vector<char> packed ((size_t) count * 3);
    std::vector<float> rounded ((size_t) count);
    // The first conversion clips to the range and rounds to three bytes per sample; the second
    // turns those bytes back into floats. So 1.5 comes back as full scale, not as 1.5.
    AudioData::Pointer<AudioData::Int24, AudioData::LittleEndian, AudioData::NonInterleaved, AudioData::NonConst> (packed.data())
        .convertSamples (AudioData::Pointer<AudioData::Float32, AudioData::NativeEndian, AudioData::NonInterleaved,
                                            AudioData::Const> (samples.data()), count);
    AudioData::Pointer<AudioData::Float32, AudioData::NativeEndian, AudioData::NonInterleaved, AudioData::NonConst> (rounded.data())
        .convertSamples (AudioData::Pointer<AudioData::Int24, AudioData::LittleEndian, AudioData::NonInterleaved,
                                            AudioData::Const> (packed.data()), count);
    return rounded;
}

class FlacTakePiece : public testing::TestWithParam<bool> {};

TEST_P (FlacTakePiece, DecodesBitExactWithItsHeaderIntact)
{
    const auto numbered = GetParam();
    const auto samples = sungSamples();
    const auto built = ln::wire::takePiece (takePiece (1, samples), { true, numbered, false }, takeKey, sequence);
    const auto bytes = toBytes (built.message);

    // Where the piece itself starts: 12 bytes in when numbered, otherwise 0.
    const size_t inner = numbered ? numberedHeader.size() : 0;
    // The piece's header is 60 bytes: 4 of tag, 52 of shared fields and 4 of sample count.
    // Stopping here when no FLAC data follows keeps the ranges below inside the message.
    ASSERT_GT (bytes.size(), inner + 60);
    EXPECT_EQ (Bytes (bytes.begin(), bytes.begin() + (long) inner), numbered ? numberedHeader : Bytes {});
    const auto numSamples = (int32_t) samples.size();
    Bytes numSamplesBytes (4);
    std::memcpy (numSamplesBytes.data(), &numSamples, 4);
    const auto flacHeader = Bytes { 0x46, 0x50, 0x53, 0x52 } + headerAfterTag + numSamplesBytes;   // "RSPF"
    EXPECT_EQ (Bytes (bytes.begin() + (long) inner, bytes.begin() + (long) inner + 60), flacHeader);
    EXPECT_EQ (built.identity, numbered ? sequence : 246000);

    juce::FlacAudioFormat flac;
    // The stream reads straight from bytes without copying, so bytes must outlive the reader. The
    // final true has the stream deleted if no reader can be made; otherwise the reader owns it.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (
        new juce::MemoryInputStream (bytes.data() + inner + 60, bytes.size() - inner - 60, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    ASSERT_EQ (reader->lengthInSamples, numSamples);
    juce::AudioBuffer<float> decoded (1, numSamples);
    ASSERT_TRUE (reader->read (&decoded, 0, numSamples, 0, true, false));
    const auto expected = asIn24BitTakeFile (samples);
    // FLAC is lossless, so the floats must be equal, not merely close. ASSERT stops at the first
    // wrong sample instead of reporting thousands.
    for (int i = 0; i < numSamples; ++i)
        ASSERT_EQ (decoded.getSample (0, i), expected[(size_t) i]) << i;
}

INSTANTIATE_TEST_SUITE_P (TakePieceMessage, FlacTakePiece, testing::Bool(),
                          [] (const testing::TestParamInfo<bool>& info) { return info.param ? "Numbered" : "Plain"; });

TEST (TakePieceMessage, FlacThatCannotBeWrittenGivesAnEmptyMessage)
{
    // FLAC holds at most 8 channels, so its writer refuses nine.
    const auto piece = takePiece (9, { 0.5f, -0.5f });
    // The numbered round also shows that no number header is left standing alone, since 12 bytes
    // would not be empty.
    for (const auto numbered : { false, true })
        EXPECT_TRUE (ln::wire::takePiece (piece, { true, numbered, false }, takeKey, sequence).message.isEmpty())
            << numbered;
}

} // namespace
