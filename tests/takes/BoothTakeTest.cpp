#include "takes/BoothTakeSender.h"
#include "takes/BoothTake.h"

#include "engine/MessageContainer.h"
#include "tests/takes/TakesTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace
{
using lntest::pieceAt;

constexpr double rate = 48000.0;

juce::MemoryBlock messageOf (const std::string& text) { return { text.data(), text.size() }; }

std::vector<float> readFlac (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::FlacAudioFormat().createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr || reader->numChannels != 1 || reader->bitsPerSample != 24 || reader->sampleRate != rate)
        return {};

    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    return { audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples() };
}

struct BoothTakeTest : ::testing::Test
{
    lntest::TempFolder temp;
    const juce::File toSend = ln::toSendFolderOf (temp.path());
    const ln::BoothTakeNames names { toSend, "WAVE2345", 12, 0x0badf00du };

    juce::StringArray filesInToSend() const
    {
        juce::StringArray found;
        for (const auto& file : toSend.findChildFiles (juce::File::findFiles, false))
            found.add (file.getFileName());
        found.sort (false);
        return found;
    }

    juce::File finishedPart (int number) const { return toSend.getChildFile (names.part (number).getFileNameWithoutExtension()); }
};

TEST_F (BoothTakeTest, NamesCarryCodeTakeNumberAndKeyInHexWithoutLeadingZeros)
{
    const struct
    {
        uint32_t key;
        const char* bundle;
        const char* part2;
    } cases[] = {
        { 0x0badf00du, "WAVE2345-take-12-badf00d.lnt", "WAVE2345-take-12-badf00d-2.flac.partial" },
        { 0x2au, "WAVE2345-take-12-2a.lnt", "WAVE2345-take-12-2a-2.flac.partial" },
        { 0xffffffffu, "WAVE2345-take-12-ffffffff.lnt", "WAVE2345-take-12-ffffffff-2.flac.partial" },
    };
    for (const auto& c : cases)
    {
        const ln::BoothTakeNames keyed { toSend, "WAVE2345", 12, c.key };
        EXPECT_EQ (keyed.bundle(), temp.path().getChildFile (".to-send").getChildFile (c.bundle));
        EXPECT_EQ (keyed.part (2).getFileName(), c.part2);
    }
}

TEST_F (BoothTakeTest, BundleHoldsTheArtistMessageThenEveryMessageInOrder)
{
    const std::vector<std::string> sent { "RSAI Mia", "piece 0", "piece 1", "RSTE" };
    auto take = ln::BoothTake::bundled (names, messageOf (sent.front()));
    for (size_t i = 1; i < sent.size(); ++i)
        take.hold (messageOf (sent[i]));
    take.write (pieceAt (12, 0, 0));

    ASSERT_TRUE (take.finish());
    EXPECT_EQ (filesInToSend(), juce::StringArray { "WAVE2345-take-12-badf00d.lnt" });

    juce::MemoryBlock bytes;
    ASSERT_TRUE (names.bundle().loadFileAsData (bytes));
    const auto messages = ln::readMessageContainer (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    ASSERT_TRUE (messages.has_value());
    std::vector<std::string> read;
    for (const auto& message : *messages)
        read.emplace_back ((const char*) message.data, message.size);
    EXPECT_EQ (read, sent);
}

TEST_F (BoothTakeTest, AudioPartsKeepTheirPartialNameUntilTheTakeEndsAndNoBundleIsWritten)
{
    auto take = ln::BoothTake::audioParts (names, rate);
    take.hold (messageOf ("piece 0"));
    take.write (pieceAt (12, 48000, 0, 1000));
    take.write (pieceAt (12, 24000, 0, 1000)); // the beat jumped back
    EXPECT_EQ (filesInToSend(), (juce::StringArray { "WAVE2345-take-12-badf00d-1.flac.partial",
                                                     "WAVE2345-take-12-badf00d-2.flac.partial" }));

    ASSERT_TRUE (take.finish());
    EXPECT_EQ (filesInToSend(), (juce::StringArray { "WAVE2345-take-12-badf00d-1.flac", "WAVE2345-take-12-badf00d-2.flac" }));
}

// What a part must hold: silence, with the sung runs at their beat positions.
struct Run
{
    int64_t start;
    int length;
};

struct PartsCase
{
    const char* name;
    std::vector<Run> pieces;
    std::vector<std::vector<Run>> parts;
};

void PrintTo (const PartsCase& c, std::ostream* out) { *out << c.name; }

std::vector<float> partHolding (const std::vector<Run>& runs)
{
    std::vector<float> samples ((size_t) (runs.back().start + runs.back().length), 0.0f);
    for (const auto& run : runs)
        for (int i = 0; i < run.length; ++i)
            samples[(size_t) (run.start + i)] = lntest::sampleAt (run.start + i);
    return samples;
}

const PartsCase partsCases[] = {
    { "SilentUpToTheFirstSungSample", { { 5000, 1000 }, { 6000, 1000 } }, { { { 5000, 2000 } } } },
    { "SamplesBeforeZeroAreLeftOut", { { -300, 1000 } }, { { { 0, 700 } } } },
    { "APieceWhollyBeforeZeroOpensNoPart", { { -2000, 1000 } }, {} },
    { "AJumpForwardIsFilledWithSilence", { { 0, 1000 }, { 70000, 1000 } }, { { { 0, 1000 }, { 70000, 1000 } } } },
    { "AJumpBackStartsTheNextPart", { { 48000, 1000 }, { 24000, 1000 } }, { { { 48000, 1000 } }, { { 24000, 1000 } } } },
};

class AudioParts : public BoothTakeTest, public ::testing::WithParamInterface<PartsCase> {};

TEST_P (AudioParts, HoldTheSungSamplesAtTheirBeatPositions)
{
    auto take = ln::BoothTake::audioParts (names, rate);
    for (const auto& piece : GetParam().pieces)
        take.write (pieceAt (12, piece.start, 0, piece.length));
    ASSERT_TRUE (take.finish());

    const auto& expected = GetParam().parts;
    ASSERT_EQ (filesInToSend().size(), (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto samples = readFlac (finishedPart ((int) i + 1));
        const auto wanted = partHolding (expected[i]);
        ASSERT_EQ (samples.size(), wanted.size()) << "part " << i + 1;
        for (size_t s = 0; s < wanted.size(); ++s)
            ASSERT_NEAR (samples[s], wanted[s], 1.0e-6) << "part " << i + 1 << " sample " << s;
    }
}

INSTANTIATE_TEST_SUITE_P (BoothTake, AudioParts, ::testing::ValuesIn (partsCases),
                          [] (const ::testing::TestParamInfo<PartsCase>& info) { return std::string (info.param.name); });

// The bundle is written in a child process whose files may not grow past a limit: the kernel
// kills it (SIGXFSZ) at a write that starts at the limit, or cuts a write that crosses it short.
struct InterruptedCase
{
    const char* name;
    rlim_t limit;
    bool signalIgnored;
    std::function<bool (int)> ending;
};

const InterruptedCase interruptedCases[] = {
    { "KilledAtTheFirstByte", 0, false, ::testing::KilledBySignal (SIGXFSZ) },
    { "DiskFullHalfWay", 100 * 1024, true, ::testing::ExitedWithCode (1) },
};

void PrintTo (const InterruptedCase& c, std::ostream* out) { *out << c.name; }

class InterruptedBundle : public BoothTakeTest, public ::testing::WithParamInterface<InterruptedCase>
{
protected:
    void writeAgainstTheLimit()
    {
        auto take = ln::BoothTake::bundled (names, messageOf ("RSAI Mia"));
        for (int i = 0; i < 4; ++i)
            take.hold (juce::MemoryBlock (64 * 1024, true));

        if (GetParam().signalIgnored)
            std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { GetParam().limit, GetParam().limit };
        setrlimit (RLIMIT_FSIZE, &limit);
        std::exit (take.finish() ? 0 : 1);
    }
};

TEST_P (InterruptedBundle, LeavesNothingUnderTheBundleNameForTheUploadToFind)
{
    toSend.createDirectory();
    EXPECT_EXIT (writeAgainstTheLimit(), GetParam().ending, "");

    EXPECT_FALSE (names.bundle().exists());
    juce::ThreadPool pool { 1 };
    ln::BoothTakeSender sender (toSend, pool);
    sender.sendBoothTakes ("http://127.0.0.1:1");
    EXPECT_EQ (sender.filesWaiting(), 0);
    EXPECT_FALSE (sender.isUploading());
}

INSTANTIATE_TEST_SUITE_P (BoothTake, InterruptedBundle, ::testing::ValuesIn (interruptedCases),
                          [] (const ::testing::TestParamInfo<InterruptedCase>& info) { return std::string (info.param.name); });

} // namespace
