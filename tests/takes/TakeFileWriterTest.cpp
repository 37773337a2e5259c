#include "takes/TakeFileWriter.h"

#include "takes/JsonFile.h"
#include "tests/takes/TakesTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
using lntest::pieceAt;
using lntest::readWav;
using lntest::samplesFrom;

// 24-bit samples come back within one step of what went in.
void expectSamples (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], 1.0e-6) << "sample " << i;
}

struct TakeFileWriterTest : ::testing::Test
{
    TakeFileWriterTest()
    {
        juce::NamedValueSet extra;
        extra.set ("song", "7f3c");
        extra.set ("songName", "Demo");
        extra.set ("session", "a1b2");
        extra.set ("source", "p:42");
        writer.setDestination (song, extra);
        writer.setArtist ("Mia");
    }

    // As the controller feeds the writer: a new file whenever a piece does not follow on.
    bool feed (const ln::Piece& piece, bool uncompressed = false)
    {
        if (! writer.continues (piece))
            writer.open (piece, uncompressed);
        return writer.write (piece);
    }

    lntest::TempFolder temp;
    juce::File song = temp.path().getChildFile ("Demo");
    ln::TakeFileWriter writer;
};

TEST_F (TakeFileWriterTest, FileNamesCountBarsFromOneAndTheCountInAsBarOne)
{
    const struct
    {
        int32_t bar;
        const char* name;
        int startBar;
    } cases[] = { { -2, "take-3-bar1.wav", 1 }, { 0, "take-3-bar1.wav", 1 }, { 4, "take-3-bar5.wav", 5 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bar);
        song.deleteRecursively();
        ln::TakeFileWriter fresh;
        fresh.setDestination (song, {});
        fresh.open (pieceAt (3, 96000, c.bar), false);
        ASSERT_TRUE (fresh.write (pieceAt (3, 96000, c.bar)));
        fresh.close (true);
        fresh.waitUntilWritten();

        EXPECT_TRUE (song.getChildFile (c.name).existsAsFile());
        EXPECT_EQ ((int) ln::readJsonFile (song.getChildFile (c.name).withFileExtension ("json"))["startBar"], c.startBar);
    }
}

TEST_F (TakeFileWriterTest, AnExistingNameGetsTheNextNumberInBrackets)
{
    song.createDirectory();
    song.getChildFile ("take-3-bar5.wav").replaceWithText ("earlier");

    ASSERT_TRUE (feed (pieceAt (3, 96000, 4)));
    EXPECT_EQ (writer.currentFile().getFileName(), "take-3-bar5 (2).wav");
    writer.close (true);
    writer.waitUntilWritten();

    EXPECT_EQ (song.getChildFile ("take-3-bar5.wav").loadFileAsString(), "earlier");
    EXPECT_TRUE (song.getChildFile ("take-3-bar5 (2).json").existsAsFile());
}

// The producer started before bar 1 and then looped back: the first file starts at quarter
// note 0 and goes on in a second file.
TEST_F (TakeFileWriterTest, AJumpStartsASecondFileAndOnlyTheLastIsNotOngoing)
{
    auto countIn = pieceAt (3, -12000, -1);
    countIn.startPpq = -0.5;
    ASSERT_TRUE (feed (countIn));
    ASSERT_TRUE (feed (pieceAt (3, 12000, 0)));
    ASSERT_TRUE (feed (pieceAt (3, 0, 0)));
    writer.close (true);
    writer.waitUntilWritten();

    ASSERT_EQ (writer.descriptionsWritten().size(), 2);
    EXPECT_EQ (writer.descriptionsWritten()[0].loadFileAsString(),
               "{\r\n"
               "  \"take\": 3,\r\n"
               "  \"song\": \"7f3c\",\r\n"
               "  \"songName\": \"Demo\",\r\n"
               "  \"session\": \"a1b2\",\r\n"
               "  \"source\": \"p:42\",\r\n"
               "  \"startSample\": 0,\r\n"
               "  \"startPpq\": 0.0,\r\n"
               "  \"startBar\": 1,\r\n"
               "  \"sampleRate\": 48000.0,\r\n"
               "  \"bpm\": 120.0,\r\n"
               "  \"lengthSamples\": 36000,\r\n"
               "  \"wav\": \"take-3-bar1.wav\",\r\n"
               "  \"artist\": \"Mia\",\r\n"
               "  \"ongoing\": true\r\n"
               "}");

    const auto last = ln::readJsonFile (writer.descriptionsWritten()[1]);
    EXPECT_EQ (last["wav"].toString(), "take-3-bar1 (2).wav");
    EXPECT_EQ ((int) last["lengthSamples"], 24000);
    EXPECT_FALSE ((bool) last["ongoing"]);

    expectSamples (readWav (song.getChildFile ("take-3-bar1.wav")), samplesFrom (0, 36000));
    expectSamples (readWav (song.getChildFile ("take-3-bar1 (2).wav")), samplesFrom (0, 24000));
}

TEST_F (TakeFileWriterTest, ADescriptionLeavesOutAnEmptyArtist)
{
    writer.setArtist ({});
    feed (pieceAt (3, 0, 0));
    writer.close (true);
    writer.waitUntilWritten();

    ASSERT_EQ (writer.descriptionsWritten().size(), 1);
    EXPECT_FALSE (ln::readJsonFile (writer.descriptionsWritten()[0]).hasProperty ("artist"));
}

TEST_F (TakeFileWriterTest, AFileWithoutSamplesIsDeletedAndNotDescribed)
{
    auto countIn = pieceAt (3, -24000, -1);
    countIn.startPpq = -1.0;
    ASSERT_TRUE (feed (countIn));
    writer.close (true);
    writer.waitUntilWritten();

    EXPECT_TRUE (writer.descriptionsWritten().isEmpty());
    EXPECT_TRUE (song.findChildFiles (juce::File::findFiles, false).isEmpty());
}

TEST_F (TakeFileWriterTest, ANewTakeFinishesTheFileOfTheEarlierOne)
{
    feed (pieceAt (3, 0, 0));
    feed (pieceAt (4, 24000, 0));
    writer.close (true);
    writer.waitUntilWritten();

    ASSERT_EQ (writer.descriptionsWritten().size(), 2);
    EXPECT_FALSE ((bool) ln::readJsonFile (writer.descriptionsWritten()[0])["ongoing"]);
    EXPECT_EQ (writer.descriptionsWritten()[1].getFileName(), "take-4-bar1.json");
}

TEST_F (TakeFileWriterTest, AFolderThatCannotBeMadeLosesOnlyThatPiece)
{
    song.replaceWithText ("a file where the folder should be");
    // The writer thread may lose the piece before its own feed returns, and then that feed tells it.
    const bool toldAtOnce = ! feed (pieceAt (3, 0, 0));
    writer.waitUntilWritten();
    EXPECT_EQ (writer.samplesNotSaved(), 24000);

    song.deleteFile();
    const bool toldNext = ! feed (pieceAt (3, 24000, 0));
    EXPECT_NE (toldAtOnce, toldNext) << "the loss is told once, with the first piece fed after it";
    writer.close (true);
    writer.waitUntilWritten();
    EXPECT_EQ (writer.samplesNotSaved(), 24000);

    EXPECT_EQ ((int) ln::readJsonFile (song.getChildFile ("take-3-bar1.json"))["startSample"], 24000);
    expectSamples (readWav (song.getChildFile ("take-3-bar1.wav")), samplesFrom (24000, 24000));
}

// The file on disk is a whole WAV after every piece, whatever happens to the program later.
struct CutShortTake : TakeFileWriterTest, ::testing::WithParamInterface<bool>
{
    // Until the writer thread has written them: what is still queued when the program dies is lost.
    void writeThreePieces()
    {
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (feed (pieceAt (3, i * 24000, 0, i == 2 ? 1001 : 24000), GetParam()));
        writer.waitUntilWritten();
    }
};

TEST_P (CutShortTake, ACopyTakenMidTakeHoldsEveryPieceWritten)
{
    writeThreePieces();
    const auto copy = temp.path().getChildFile ("copy.wav");
    ASSERT_TRUE (writer.currentFile().copyFileTo (copy));

    expectSamples (readWav (copy), samplesFrom (0, 48000 + 1001));
    EXPECT_EQ (lntest::holdsFloatSamples (copy), GetParam());
}

TEST_P (CutShortTake, AKilledProgramLeavesEveryPieceWrittenAndItsPlace)
{
    EXPECT_EXIT (
        {
            writeThreePieces();
            std::raise (SIGKILL);
        },
        ::testing::KilledBySignal (SIGKILL), "");

    expectSamples (readWav (song.getChildFile ("take-3-bar1.wav")), samplesFrom (0, 48000 + 1001));
    const auto description = ln::readJsonFile (song.getChildFile ("take-3-bar1.json"));
    EXPECT_EQ ((int) description["startSample"], 0);
    EXPECT_EQ ((int) description["lengthSamples"], 48000 + 1001);
    EXPECT_FALSE ((bool) description["ongoing"]);
}

INSTANTIATE_TEST_SUITE_P (Formats, CutShortTake, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "Float" : "Int24"; });

// A file that may not grow past two and a half pieces stands for a disk that fills up.
struct FullDisk : TakeFileWriterTest
{
    static constexpr rlim_t fileLimit = 44 + 60000 * 3;

    // Run in a child process, which ends with 0 when every write said what it should. The third
    // piece reaches the disk half way; its loss is told with the fourth, which a new file holds.
    void recordAgainstTheLimit()
    {
        std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { fileLimit, fileLimit };
        setrlimit (RLIMIT_FSIZE, &limit);

        auto saved = feed (pieceAt (3, 0, 0)) && feed (pieceAt (3, 24000, 0)) && feed (pieceAt (3, 48000, 0));
        writer.waitUntilWritten();
        saved = saved && writer.samplesNotSaved() == 12000;
        const auto told = ! feed (pieceAt (3, 72000, 0));
        writer.close (true);
        writer.waitUntilWritten();
        const auto savedAgain = writer.samplesNotSaved() == 12000;
        std::exit (saved && told && savedAgain ? 0 : 1);
    }
};

TEST_F (FullDisk, KeepsWhatWasWrittenAndTheNextPieceTriesAgain)
{
    EXPECT_EXIT (recordAgainstTheLimit(), ::testing::ExitedWithCode (0), "");

    expectSamples (readWav (song.getChildFile ("take-3-bar1.wav")), samplesFrom (0, 60000));
    const auto first = ln::readJsonFile (song.getChildFile ("take-3-bar1.json"));
    EXPECT_EQ ((int) first["lengthSamples"], 60000);
    EXPECT_TRUE ((bool) first["ongoing"]);

    const auto next = ln::readJsonFile (song.getChildFile ("take-3-bar1 (2).json"));
    EXPECT_EQ ((int) next["startSample"], 72000);
    expectSamples (readWav (song.getChildFile ("take-3-bar1 (2).wav")), samplesFrom (72000, 24000));
}

// Each piece, once the writer thread has had it, is in the WAV's header and in the description.
TEST_F (TakeFileWriterTest, TheHeaderAndDescriptionFollowEveryPiece)
{
    for (int piece = 0; piece < 4; ++piece)
    {
        SCOPED_TRACE (piece);
        ASSERT_TRUE (feed (pieceAt (3, piece * 24000, 0)));
        writer.waitUntilWritten();

        const auto wav = song.getChildFile ("take-3-bar1.wav");
        EXPECT_EQ ((int64_t) readWav (wav).size(), (piece + 1) * 24000);
        const auto description = ln::readJsonFile (wav.withFileExtension ("json"));
        EXPECT_EQ ((juce::int64) description["lengthSamples"], (piece + 1) * 24000);
        EXPECT_FALSE ((bool) description["ongoing"]);
    }
    EXPECT_EQ (writer.samplesNotSaved(), 0);
}

// A queue that cannot hold a piece refuses it at once: counted, told, and the file ends before it;
// the next piece starts a new file.
TEST (TakeFileWriterQueue, APieceThatDoesNotFitIsRefusedAndTold)
{
    lntest::TempFolder temp;
    const auto song = temp.child ("Demo");
    ln::TakeFileWriter writer ({ 1024, 0.45 });
    writer.setDestination (song, {});

    // 0.2 s, 0.5 s and 0.2 s: the first and last fit even when both wait in the queue.
    const auto pieces = { pieceAt (3, 0, 0, 9600), pieceAt (3, 9600, 0, 24000), pieceAt (3, 33600, 0, 9600) };
    std::vector<bool> told;
    for (const auto& piece : pieces)
    {
        if (! writer.continues (piece))
            writer.open (piece, false);
        told.push_back (! writer.write (piece));
    }
    writer.close (true);
    writer.waitUntilWritten();

    EXPECT_EQ (told, (std::vector<bool> { false, true, false }));
    EXPECT_EQ (writer.samplesNotSaved(), 24000);
    ASSERT_EQ (writer.descriptionsWritten().size(), 2);
    expectSamples (readWav (writer.descriptionsWritten()[0].withFileExtension ("wav")), samplesFrom (0, 9600));
    const auto last = ln::readJsonFile (writer.descriptionsWritten()[1]);
    EXPECT_EQ ((int) last["startSample"], 33600);
    expectSamples (readWav (writer.descriptionsWritten()[1].withFileExtension ("wav")), samplesFrom (33600, 9600));
}

} // namespace
