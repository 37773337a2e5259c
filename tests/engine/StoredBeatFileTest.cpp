/*
 * Checks how an audio file becomes a StoredBeat: which files and transports are accepted, and what
 * the pieces then hold. The tests build WAV, FLAC and AIFF files in memory, some with headers or
 * chunks that claim more than is there, and pass them to StoredBeat::fromAudio through the
 * fixture's load. A refused file gives a null beat; an accepted one gives pieces of up to one
 * second at the device rate, with their position in samples, quarter notes and bars. Files meant
 * to avoid rate conversion are loaded with their own rate as the device rate, so their samples can
 * be counted directly.
 */
#include "engine/StoredBeat.h"
#include "tests/support/HostileBeats.h"
#include "tests/support/OpusBeatSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ln::test
{
namespace
{

// Encodes the audio into a block through a writer of the given format. The writer owns the output
// stream, and the stream fills the block.
juce::MemoryBlock encodedFile (juce::AudioFormat&& format, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::MemoryBlock block;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::MemoryOutputStream (block, false), rate,
                                (unsigned int) audio.getNumChannels(), bits, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // Destroying the writer completes the file and flushes the stream into the block, so this has
    // to come before the block is returned.
    writer.reset();
    return block;
}

juce::MemoryBlock wavFile (const juce::AudioBuffer<float>& audio, double rate)
{
    return encodedFile (juce::WavAudioFormat(), audio, rate, 16);
}

// With 24 bits a decoded sample is within about a ten-millionth of the original, which the tight
// comparison of FLAC samples further down needs.
juce::MemoryBlock flacFile (const juce::AudioBuffer<float>& audio, double rate)
{
    return encodedFile (juce::FlacAudioFormat(), audio, rate, 24);
}

// A silent 8-bit mono WAV at 8 kHz, written in blocks so even half an hour stays small.
juce::MemoryBlock silentWav (int64_t length)
{
    juce::MemoryBlock block;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::MemoryOutputStream (block, false), 8000.0, 1, 8, {}, 0));
    juce::AudioBuffer<float> silence (1, 8000);
    silence.clear();
    // The last block holds only what is left, so a length of 8000 × 1800 + 1 ends with a block of
    // one sample.
    for (int64_t done = 0; done < length; done += 8000)
        writer->writeFromAudioSampleBuffer (silence, 0, (int) std::min<int64_t> (8000, length - done));
    writer.reset();
    return block;
}

class AudioFileBeat : public testing::Test
{
protected:
    // The stream reads the block in place, without a copy, so the file has to last through the
    // call; a temporary argument does. By default the beat is 120 bpm in 3/4 on a 48 kHz device.
    static std::shared_ptr<const StoredBeat> load (const juce::MemoryBlock& file, double bpm = 120.0, int numerator = 3,
                                                   int denominator = 4, double deviceRate = 48000.0)
    {
        return StoredBeat::fromAudio (std::make_unique<juce::MemoryInputStream> (file, false), bpm, numerator,
                                      denominator, deviceRate);
    }

    // A refused file counts as holding 0 samples, so it meets any upper limit. Tests that need a
    // beat check for null themselves.
    static int64_t heldSamples (const std::shared_ptr<const StoredBeat>& beat)
    {
        int64_t held = 0;
        if (beat != nullptr)
            for (const auto& piece : beat->pieces())
                held += piece.length();
        return held;
    }
};

TEST_F (AudioFileBeat, MonoFileFillsBothChannelsInOneSecondPieces)
{
    juce::AudioBuffer<float> mono (1, 100000);
    // A ramp in steps of 1/128 that repeats every 200 samples. A shift by one sample would be off
    // by 256 times the 1/32768 allowed below.
    for (int i = 0; i < mono.getNumSamples(); ++i)
        mono.setSample (0, i, (float) (i % 200 - 100) / 128.0f);
    const auto beat = load (wavFile (mono, 48000.0));

    ASSERT_NE (beat, nullptr);
    // 100000 samples make two whole seconds of 48000 and a last piece of 4000, which starts at two
    // seconds: quarter note 4 at 120 bpm.
    ASSERT_EQ (beat->pieces().size(), 3u);
    const auto& last = beat->pieces()[2];
    EXPECT_EQ (last.length(), 100000 - 96000);
    EXPECT_EQ (last.startSample, 96000);
    EXPECT_DOUBLE_EQ (last.startPpq, 4.0);
    EXPECT_EQ (last.bar, 1);   // 3/4: bars of 3 quarter notes
    EXPECT_EQ (last.numerator, 3);
    ASSERT_EQ (last.audio.getNumChannels(), 2);
    for (int i = 0; i < last.length(); ++i)
    {
        ASSERT_NEAR (last.audio.getSample (0, i), mono.getSample (0, 96000 + i), 1.0f / 32768.0f) << i;
        ASSERT_EQ (last.audio.getSample (1, i), last.audio.getSample (0, i)) << i;
    }
}

TEST_F (AudioFileBeat, ReadsFlac)
{
    // Ten samples over a second at the file's own rate, so nothing is converted and the second
    // piece holds just those ten.
    const auto beat = load (flacFile (stereoTone (44100 + 10, 441.0), 44100.0), 120.0, 3, 4, 44100.0);
    ASSERT_NE (beat, nullptr);
    ASSERT_EQ (beat->pieces().size(), 2u);
    EXPECT_EQ (beat->pieces()[0].sampleRate, 44100.0);
    EXPECT_EQ (beat->pieces()[1].length(), 10);
}

TEST_F (AudioFileBeat, HalfAnHourIsTheLongest)
{
    // The limit itself is still accepted and one sample more is refused. Both files are complete,
    // so it is their true length that decides.
    EXPECT_NE (load (silentWav (8000 * 1800), 120.0, 3, 4, 8000.0), nullptr);
    EXPECT_EQ (load (silentWav (8000 * 1800 + 1), 120.0, 3, 4, 8000.0), nullptr);
}

struct RefusedCase
{
    const char* name;
    double bpm;
    int numerator;
    int denominator;
};

class AudioFileTransport : public AudioFileBeat, public testing::WithParamInterface<RefusedCase> {};

// The file is a good one that other tests load, so the refusal comes from the transport values
// alone.
TEST_P (AudioFileTransport, OutOfRangeIsRefused)
{
    EXPECT_EQ (load (wavFile (stereoTone (4800, 441.0), 48000.0), GetParam().bpm, GetParam().numerator,
                     GetParam().denominator), nullptr);
}

// NaN compares false with every number, so a plain test for bpm <= 0 would let it through; it
// needs a case of its own.
INSTANTIATE_TEST_SUITE_P (Refused, AudioFileTransport,
                          testing::Values (RefusedCase { "BpmZero", 0.0, 4, 4 }, RefusedCase { "BpmNegative", -120.0, 4, 4 },
                                           RefusedCase { "BpmNaN", std::nan (""), 4, 4 },
                                           RefusedCase { "DenominatorZero", 120.0, 4, 0 },
                                           RefusedCase { "NumeratorZero", 120.0, 0, 4 }),
                          [] (const testing::TestParamInfo<RefusedCase>& info) { return std::string (info.param.name); });

// 4800 samples of FLAC at 8 kHz whose stream information claims another length.
juce::MemoryBlock flacClaiming (int64_t claimedLength)
{
    return withClaimedFlacLength (flacFile (stereoTone (4800, 441.0), 8000.0), claimedLength);
}

// A file and the most samples its beat may hold once brought to 48 kHz, the device rate load uses
// by default.
struct HostileFile
{
    const char* name;
    juce::MemoryBlock (*file)();
    int64_t mostHeld;   // samples at 48 kHz
};

// The claims of 1799 seconds stay just below the half-hour limit, so a refusal for length can't
// hide what they cost. The unsigned factors keep 1799 × 384000 × 4 = 2,763,264,000 within 32 bits.
// The FLAC really has 4800 samples at 8 kHz, which are 4800 × 6 = 28800 at 48 kHz.
const HostileFile hostileFiles[] = {
    // A header alone holds no audio, whatever it claims: no beat at all.
    { "WavHeaderClaimingAMinute", [] { return wavHeader (2, 16, 48000, 60 * 48000 * 4); }, 0 },
    { "WavHeaderClaimingHalfAnHourAt384k", [] { return wavHeader (2, 16, 384000, 1799u * 384000u * 4u); }, 0 },
    // JUCE's WAV reader never moves on through frames wider than its scratch: it would spin for ever.
    { "WavOfTwoThousandChannels", [] { return wavHeader (2000, 32, 48000, 8000, 8000); }, 0 },
    // JUCE's WAV reader would allocate this chunk by the length it claims.
    { "WavWithAChunkClaimingFourGigabytes",
      [] { return withChunk (wavHeader (2, 16, 48000, 4800 * 4, 4800 * 4), "bext", 0xFFFFFFF0u); }, 0 },
    { "FlacClaimingHalfAnHour", [] { return flacClaiming (1799 * 8000); }, 4800 * 6 },
};

class HostileAudioFile : public AudioFileBeat, public testing::WithParamInterface<HostileFile> {};

// Only an upper limit is checked, so a file may be refused or read as far as its audio goes.
// Either way the samples held must not follow the claimed length.
TEST_P (HostileAudioFile, CostsOnlyWhatItHolds)
{
    EXPECT_LE (heldSamples (load (GetParam().file())), GetParam().mostHeld);
}

INSTANTIATE_TEST_SUITE_P (Headers, HostileAudioFile, testing::ValuesIn (hostileFiles),
                          [] (const testing::TestParamInfo<HostileFile>& info) { return std::string (info.param.name); });

TEST_F (AudioFileBeat, AFlacIsReadAsFarAsItsFramesGo)
{
    // The device runs at the file's 8 kHz, so the count must be exactly the 4800 samples encoded,
    // not the 14,392,000 claimed.
    const auto beat = load (flacClaiming (1799 * 8000), 120.0, 3, 4, 8000.0);
    ASSERT_NE (beat, nullptr);
    EXPECT_EQ (heldSamples (beat), 4800);
    EXPECT_NEAR (beat->pieces()[0].audio.getSample (0, 100), stereoTone (4800, 441.0).getSample (0, 100), 1.0e-6f);
}

// A 441 Hz tone at the rate: sine on the left, cosine on the right.
juce::AudioBuffer<float> toneAt (double rate, int length)
{
    juce::AudioBuffer<float> tone (2, length);
    for (int i = 0; i < length; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * 441.0 * i / rate;
        tone.setSample (0, i, 0.5f * (float) std::sin (phase));
        tone.setSample (1, i, 0.5f * (float) std::cos (phase));
    }
    return tone;
}

struct RateCase
{
    const char* name;
    bool flac;
    double fileRate;
    double deviceRate;
};

class AudioFileRate : public AudioFileBeat, public testing::WithParamInterface<RateCase> {};

// Held at the device rate as it is read: a 384 kHz file costs what a 48 kHz one does. Pieces are a
// second long at that rate and keep the one-second rule's transport; the audio is the file's tone,
// two file samples late when the rate converter brings it to another rate.
TEST_P (AudioFileRate, IsHeldAtTheDeviceRate)
{
    const auto [name, flac, fileRate, deviceRate] = GetParam();
    const auto length = (int) (fileRate * 2.5);
    const auto tone = toneAt (fileRate, length);
    // A converted beat is compared with the tone as it was two file samples earlier: about 45
    // microseconds at 44.1 kHz, but only 5 at 384 kHz.
    const auto lagSeconds = fileRate == deviceRate ? 0.0 : 2.0 / fileRate;
    const auto beat = load (flac ? flacFile (tone, fileRate) : wavFile (tone, fileRate), 120.0, 3, 4, deviceRate);
    ASSERT_NE (beat, nullptr);

    int64_t position = 0;
    for (const auto& piece : beat->pieces())
    {
        ASSERT_EQ (piece.startSample, position);
        ASSERT_EQ (piece.sampleRate, deviceRate);
        EXPECT_NEAR (piece.startPpq, (double) position * 120.0 / (deviceRate * 60.0), 1.0e-9);
        // At 120 bpm the one-second pieces start at quarter notes 0, 2 and 4, which in 3/4 gives
        // bars 0, 0 and 1. The small addition keeps a position just under a bar line through
        // rounding from falling into the bar before.
        EXPECT_EQ (piece.bar, (int) std::floor (piece.startPpq / 3.0 + 0.000001));
        for (int i = 0; i < piece.length(); ++i)
        {
            const auto k = position + i;
            const auto phase = juce::MathConstants<double>::twoPi * 441.0 * ((double) k / deviceRate - lagSeconds);
            // k counts from the start of the beat, not of the piece. Only the beat's first four
            // samples are left out, and the joins between pieces are checked in full.
            if (k >= 4)
            {
                ASSERT_NEAR (piece.audio.getSample (0, i), 0.5 * std::sin (phase), 1.0e-3) << k;
            }
        }
        position += piece.length();
    }
    // 2.5 seconds make two whole pieces and a half one.
    EXPECT_EQ (beat->pieces().size(), 3u);
    EXPECT_EQ (beat->pieces()[0].length(), (int) deviceRate);
    // For 44.1 kHz on 48 kHz, 110250 file samples become 120000. The lengths have to add up to
    // this, so the converter may not lose the end of the file.
    EXPECT_EQ (position, (int64_t) std::ceil (deviceRate * length / fileRate));
}

INSTANTIATE_TEST_SUITE_P (Rates, AudioFileRate,
                          testing::Values (RateCase { "Wav384kOn48k", false, 384000.0, 48000.0 },
                                           RateCase { "Flac44kOn48k", true, 44100.0, 48000.0 },
                                           RateCase { "Flac96kOn44k", true, 96000.0, 44100.0 },
                                           RateCase { "Wav48kOn48k", false, 48000.0, 48000.0 }),
                          [] (const testing::TestParamInfo<RateCase>& info) { return std::string (info.param.name); });

TEST_F (AudioFileBeat, OnlyWavAndFlacAreBeats)
{
    juce::MemoryBlock aiff;
    {
        // The writer lives in this inner block, so it is destroyed and the file complete before
        // load sees it. The AIFF is sound in itself and is refused for its format.
        juce::AiffAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (aiff, false), 48000.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (stereoTone (4800, 441.0), 0, 4800);
    }
    EXPECT_EQ (load (aiff), nullptr);
}

// JUCE's WAV reader would give these chunks' text to its XML parser, which reads past the end of
// ill-formed text (AddressSanitizer found it); they are hidden from it, and the audio reads whole.
TEST_F (AudioFileBeat, XmlMetadataChunksAreSkippedAndTheAudioReadsWhole)
{
    // Both chunks go into one file, so skipping the first must still lead to the second and to the
    // audio. At 48 kHz nothing is converted, and all 4800 samples must be there.
    auto wav = withChunk (withChunk (wavFile (stereoTone (4800, 441.0), 48000.0), "iXML", 64), "axml", 64);
    EXPECT_EQ (heldSamples (load (wav)), 4800);
}

TEST_F (AudioFileBeat, UnreadableOrEmptyIsRefused)
{
    // A thousand zero bytes have no header of either format.
    EXPECT_EQ (load (juce::MemoryBlock (1000, true)), nullptr);
    // This WAV is well formed but has no samples; it gives null, not a beat without pieces.
    EXPECT_EQ (load (wavFile (juce::AudioBuffer<float> (2, 0), 48000.0)), nullptr);
}

} // namespace
} // namespace ln::test
