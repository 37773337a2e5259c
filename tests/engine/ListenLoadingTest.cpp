/*
 * Checks how recorded files and downloaded bytes become something the engine can play back. WAV
 * data is made in memory from a known sample pattern, written to a temporary folder for passes or
 * handed over directly for cloud takes, and the loaded audio is compared with the pattern. Input
 * that can't be read is mixed in throughout: it has to be skipped, or give null when nothing
 * playable is left.
 */
#include "engine/ListenLoading.h"
#include "tests/support/HostileBeats.h"
#include "tests/support/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace ln::test
{
namespace
{

// Multiples of 1/256 between -100/256 and 99/256, which survive the trip through a 32-bit file
// exactly and allow comparison for equality.
float sampleAt (int index) { return (float) (index % 200 - 100) / 256.0f; }

// The first index lets a second file carry on the pattern where another ended.
juce::MemoryBlock wavOf (int length, double rate, int firstIndex = 0)
{
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        audio.setSample (0, i, sampleAt (firstIndex + i));
        audio.setSample (1, i, 0.9f);   // only the first channel is heard back
    }
    juce::MemoryBlock block;
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::MemoryOutputStream (block, false), rate, 2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    // The writer owns the stream, and destroying it completes the header and flushes the data into
    // the block. Returning before that would hand back an unfinished file.
    writer.reset();
    return block;
}

class ListenLoading : public testing::Test
{
protected:
    juce::File takeFile (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.child (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    lntest::TempFolder folder { "listen" };
};

// A pass over a tempo change: each file's audio follows the last, with its own tempo entry; a file
// missing or not audio is passed over, and what is left still plays.
TEST_F (ListenLoading, APassPlaysItsFilesInOrderWithATempoEntryEach)
{
    TakePasses::Pass pass;
    // Four quarters at 120 bpm last two seconds, the 96000 samples of the first file.
    pass.ranges.push_back ({ 16.0, 20.0, 120.0, 4, 4, { takeFile ("a.wav", wavOf (96000, 48000.0)), folder.child ("gone.wav") } });
    pass.ranges.push_back ({ 20.0, 23.0, 90.0, 3, 4,
                             { takeFile ("b.wav", wavOf (48000, 48000.0, 96000)), takeFile ("c.wav", wavHeader (1, 16, 48000, 0)),
                               takeFile ("d.wav", juce::MemoryBlock ("not audio", 9)) } });

    const auto listen = listenToPass (pass);
    ASSERT_NE (listen, nullptr);
    ASSERT_EQ (listen->length(), 144000);
    // The pattern repeats after 200 samples and 997 is no multiple of that, so the steps land on
    // different values. The second file was written from index 96000, so a gap or a swap at the
    // join breaks the match.
    for (int i = 0; i < listen->length(); i += 997)
        ASSERT_EQ (listen->audio.getSample (0, i), sampleAt (i)) << i;

    ASSERT_EQ (listen->tempoMap.size(), 2u);
    EXPECT_EQ (listen->tempoMap[0].startSample, 0);
    EXPECT_EQ (listen->tempoMap[0].startPpq, 16.0);
    // The second entry starts where the audio loaded before it ends. The unreadable files add no
    // samples and no entries of their own.
    EXPECT_EQ (listen->tempoMap[1].startSample, 96000);
    EXPECT_EQ (listen->tempoMap[1].startPpq, 20.0);
    EXPECT_DOUBLE_EQ (listen->tempoMap[1].ppqPerSample, 90.0 / (48000.0 * 60.0));
    EXPECT_EQ (listen->tempoMap[1].numerator, 3);
    EXPECT_TRUE (listen->clicks);
}

// Three kinds of failure: a file that isn't there, a valid header with no samples, and four bytes
// that stop after the tag.
TEST_F (ListenLoading, APassWithoutAReadableFileIsNothing)
{
    TakePasses::Pass pass;
    pass.ranges.push_back ({ 0.0, 4.0, 120.0, 4, 4, { folder.child ("gone.wav"), takeFile ("empty.wav", wavHeader (1, 16, 48000, 0)), takeFile ("text.wav", juce::MemoryBlock ("RIFF", 4)) } });
    EXPECT_EQ (listenToPass (pass), nullptr);
}

TEST_F (ListenLoading, ACloudTakeIsBroughtToTheDeviceRateAndCountsSeconds)
{
    const auto listen = listenToCloudTake (wavOf (44100, 44100.0), 48000.0);
    ASSERT_NE (listen, nullptr);
    // One second stays one second, give or take a few samples for the conversion.
    EXPECT_NEAR (listen->length(), 48000, 4);
    EXPECT_FALSE (listen->clicks);
    ASSERT_EQ (listen->tempoMap.size(), 1u);
    // A cloud take has no tempo, so its position advances by 1 per second instead of by quarters,
    // and it brings no clicks.
    EXPECT_DOUBLE_EQ (listen->tempoMap[0].ppqPerSample, 1.0 / 48000.0);

    EXPECT_EQ (listenToCloudTake (juce::MemoryBlock ("<html>", 6), 48000.0), nullptr);
    EXPECT_EQ (listenToCloudTake (wavOf (4800, 48000.0), 0.0), nullptr);
    // The 153600 bytes held are 38400 frames of two 16-bit channels, 0.1 s at 384 kHz and so 4800
    // samples at 48 kHz. The length must follow these bytes, not the far larger size in the
    // header.
    const auto claiming = listenToCloudTake (wavHeader (2, 16, 384000, 2763264000u, 153600), 48000.0);
    ASSERT_NE (claiming, nullptr);
    EXPECT_NEAR (claiming->length(), 4800, 4) << "a tenth of a second held, whatever the header claims";
}

} // namespace
} // namespace ln::test
