/*
 * Runs whole backup passes over a temporary takes folder against a test service and its object
 * store. A pass moves loose takes into a song folder, compares the service's file list with the
 * marks on disk, and uploads the audio as FLAC and the description as JSON. It then marks what
 * arrived, and the next pass decides by those marks. The tests check the stored files, the marks,
 * the progress and the number of upload offers, and then bring in faults, stops and a full store.
 */
#include "account/CloudMarker.h"
#include "common/StrictJson.h"
#include "takes/JsonFile.h"
#include "tests/account/support/CloudStack.h"

#include <gtest/gtest.h>

#include <string>

namespace ln::test
{
namespace
{

struct BackupPass : testing::Test, CloudStack
{
    // A failed ASSERT here skips the test body, so a missing store gives one clear message.
    void SetUp() override { ASSERT_TRUE (store.running()) << "run under tests/support/with-nginx"; }

    // Read from disk at each call, so a test sees what the last pass wrote and not a copy from
    // before it.
    cloud::Marks marks() const { return cloud::readMarks (takes); }

    juce::String storedText (const juce::String& name) const { return stored (name).loadFileAsString(); }

    // FLAC is lossless, so the samples have to be exactly equal and not merely close. The sizes
    // are compared first, because the loop reads both buffers by the local length.
    void expectSameAudio (const juce::File& wav, const juce::String& flacName) const
    {
        const auto local = samplesOf (wav), cloud = samplesOf (stored (flacName));
        ASSERT_EQ (cloud.getNumChannels(), local.getNumChannels()) << flacName;
        ASSERT_EQ (cloud.getNumSamples(), local.getNumSamples()) << flacName;
        for (int i = 0; i < local.getNumSamples(); ++i)
            ASSERT_EQ (cloud.getSample (0, i), local.getSample (0, i)) << flacName << " sample " << i;
    }
};

TEST_F (BackupPass, UploadsEveryTakeOnceAsFlacAndItsDescriptionAndMarksIt)
{
    const auto a = addTake ("Night Drive", "take-1-bar1", 4800, 0.25f, "song-a");
    const auto b = addTake ("Night Drive", "take-2-bar5", 9600, 0.5f, "song-a");
    // The space and the brackets in this name have to survive the upload address and the name in
    // the store.
    const auto c = addTake ("Demo", "take-3-bar1 (2)", 2400, 0.1f, "song-b");
    ASSERT_TRUE (pass());

    for (const auto& wav : { a, b, c })
    {
        const auto stem = wav.getFileNameWithoutExtension();
        expectSameAudio (wav, stem + ".flac");
        EXPECT_EQ (storedText (stem + ".json"), wav.withFileExtension ("json").loadFileAsString()) << stem;
        // A missing mark would come back as an empty one, so the hash check also shows that the
        // mark exists.
        const auto mark = marks()[stem];
        EXPECT_EQ (mark.hash, cloud::descriptionHash (wav.withFileExtension ("json").loadFileAsString())) << stem;
        // -1 stands for a finished upload whose time on the service is not known yet; the second
        // pass below fills it in.
        EXPECT_EQ (mark.uploaded, -1) << stem;
    }
    auto progress = sync->progress();
    EXPECT_EQ (progress.takesTotal, 3);
    EXPECT_EQ (progress.takesBackedUp, 3);
    EXPECT_FALSE (progress.failed);
    EXPECT_FALSE (progress.full);
    // Reading the flag clears it, so a finished backup is reported once.
    EXPECT_TRUE (sync->takeFinished());
    EXPECT_FALSE (sync->takeFinished());
    // Three takes with two files each.
    EXPECT_EQ (answered ("POST /api/cloud/upload 200"), 6);

    // The next pass finds everything in the cloud, uploads nothing and learns the upload times.
    ASSERT_TRUE (pass());
    EXPECT_EQ (answered ("POST /api/cloud/upload 200"), 6);
    for (const auto& [stem, mark] : marks())
        EXPECT_GT (mark.uploaded, 0) << stem;
    EXPECT_EQ (sync->progress().takesBackedUp, 3);
    EXPECT_FALSE (stored ("take-1-bar1.wav").exists());
}

TEST_F (BackupPass, AnEditedDescriptionUploadsOnlyItsJson)
{
    const auto wav = addTake ("Demo", "take-1-bar1", 4800);
    ASSERT_TRUE (pass());
    const auto flacTime = stored ("take-1-bar1.flac").getLastModificationTime();

    // The description is changed on disk behind the backup's back. The pass can only notice
    // because the text no longer gives the hash in the mark.
    auto description = readJsonFile (wav.withFileExtension ("json"));
    description.getDynamicObject()->setProperty ("bpm", 97.5);
    writeJsonFile (wav.withFileExtension ("json"), description, false);
    ASSERT_TRUE (pass());

    // Two offers from the first pass and one for the new description; the FLAC file's time below
    // shows that the audio was left alone.
    EXPECT_EQ (answered ("POST /api/cloud/upload 200"), 3);
    EXPECT_EQ (stored ("take-1-bar1.flac").getLastModificationTime(), flacTime);
    EXPECT_EQ (storedText ("take-1-bar1.json"), wav.withFileExtension ("json").loadFileAsString());
}

TEST_F (BackupPass, ATakeDeletedFromTheCloudIsNotUploadedAgain)
{
    addTake ("Demo", "take-1-bar1", 4800);
    addTake ("Demo", "take-2-bar1", 4800);
    ASSERT_TRUE (pass());
    // Both files of the take go, as they would if it were deleted from another place.
    control ("/test/cloud/delete", jsonObject ({ { "name", "take-1-bar1.flac" } }));
    control ("/test/cloud/delete", jsonObject ({ { "name", "take-1-bar1.json" } }));

    ASSERT_TRUE (pass());
    EXPECT_FALSE (stored ("take-1-bar1.flac").exists());
    // Still the four offers of the first pass: the take is on this computer but not in the cloud,
    // and must not be taken for a new one.
    EXPECT_EQ (answered ("POST /api/cloud/upload 200"), 4);
    // The deleted take no longer counts towards the total, or the backup would never look
    // complete.
    EXPECT_EQ (sync->progress().takesTotal, 1);
    EXPECT_TRUE (takes.getChildFile ("Demo/take-1-bar1.wav").existsAsFile());
}

TEST_F (BackupPass, ATakeMovedToAnotherSongElsewhereMovesHereAndItsEmptySongGoes)
{
    const auto wav = addTake ("Demo", "take-1-bar1", 4800, 0.25f, "song-demo");
    ASSERT_TRUE (pass());
    ASSERT_TRUE (pass());   // learns the upload time of the description
    // Only the service's side changes here: the take gets another song id and name, and this
    // computer still has it under Demo.
    control ("/test/cloud/move", jsonObject ({ { "stem", "take-1-bar1" }, { "song", "song-final" }, { "songName", "Final Cut" } }));

    ASSERT_TRUE (pass());
    const auto moved = takes.getChildFile ("Final Cut/take-1-bar1.wav");
    EXPECT_TRUE (moved.existsAsFile());
    // The take was the only one in the folder, so the folder goes with it.
    EXPECT_FALSE (takes.getChildFile ("Demo").exists());
    const auto description = readJsonFile (moved.withFileExtension ("json"));
    EXPECT_EQ (description["song"].toString(), "song-final");
    // The local description becomes the cloud's text to the byte. Any difference would give
    // another hash and send it up again as an edit.
    EXPECT_EQ (moved.withFileExtension ("json").loadFileAsString(), storedText ("take-1-bar1.json"));
    // The new folder gets the id of the song it stands for, not only its name.
    EXPECT_EQ (readJsonFile (takes.getChildFile ("Final Cut/.song"))["id"].toString(), "song-final");

    // The move is applied once; the next pass leaves it and uploads nothing.
    const auto uploads = answered ("POST /api/cloud/upload 200");
    ASSERT_TRUE (pass());
    EXPECT_EQ (answered ("POST /api/cloud/upload 200"), uploads);
    EXPECT_TRUE (moved.existsAsFile());
}

TEST_F (BackupPass, LooseTakesMoveIntoOlderTakesAndUnreadableAudioWaits)
{
    // Without a song name the take lies directly in the takes folder.
    addTake ({}, "take-1-bar1", 4800);
    takes.getChildFile ("Demo").createDirectory();
    // The name and the description are those of a real take, so only opening the audio shows that
    // there is none.
    takes.getChildFile ("Demo/take-9-bar1.wav").replaceWithText ("not audio at all");
    writeJsonFile (takes.getChildFile ("Demo/take-9-bar1.json"), description ("take-9-bar1", {}, "Demo"), false);
    ASSERT_TRUE (pass());

    EXPECT_TRUE (takes.getChildFile ("Older takes/take-1-bar1.wav").existsAsFile());
    EXPECT_TRUE (takes.getChildFile ("Older takes/take-1-bar1.json").existsAsFile());
    EXPECT_FALSE (takes.getChildFile ("take-1-bar1.wav").exists());
    EXPECT_TRUE (stored ("take-1-bar1.flac").existsAsFile());
    EXPECT_FALSE (stored ("take-9-bar1.flac").exists());
    EXPECT_EQ (marks().count ("take-9-bar1"), 0u);
    EXPECT_EQ (sync->progress().takesTotal, 2);
    // Audio that cannot be read is counted in the total but not as backed up, and it does not make
    // the pass a failed one.
    EXPECT_EQ (sync->progress().takesBackedUp, 1);
    EXPECT_FALSE (sync->progress().failed);
}

TEST_F (BackupPass, TakeFilesThatLieAboutThemselvesWaitWithoutHarm)
{
    juce::MemoryBlock illFormedXml, wav;
    juce::File (LUMENOOK_SOURCE_DIR "/tests/fuzz/corpus/stored_audio/wav-ixml-ill-formed").loadFileAsData (illFormedXml);
    addTake ("Demo", "take-1-bar1", 4800).loadFileAsData (wav);
    // The data chunk claims far more than the file holds.
    juce::MemoryBlock claimsMore (wav);
    // The four bytes after this name are the size of the data chunk.
    const auto data = std::string ((const char*) wav.getData(), wav.getSize()).find ("data");
    ASSERT_NE (data, std::string::npos);
    // Writes the size as bits 32 to 63 counted from the name: about 2 GB for a file of a few
    // kilobytes.
    claimsMore.setBitRange ((data + 4) * 8, 32, 0x7ffffff0);
    // 30 bytes end inside the format chunk, before any audio.
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "take-2-bar1", illFormedXml }, { "take-3-bar1", { wav.getData(), 30 } }, { "take-4-bar1", claimsMore },
    };
    for (const auto& [stem, bytes] : files)
    {
        takes.getChildFile ("Demo/" + juce::String (stem) + ".wav").replaceWithData (bytes.getData(), bytes.getSize());
        writeJsonFile (takes.getChildFile ("Demo/" + juce::String (stem) + ".json"), description (stem, {}, "Demo"), false);
    }
    const auto huge = takes.getChildFile ("Demo/take-5-bar1");
    huge.withFileExtension ("wav").replaceWithData (wav.getData(), wav.getSize());
    // Two bytes for each repeat make the text about twice as large as the largest JSON that is
    // read.
    huge.withFileExtension ("json").replaceWithText ("[" + juce::String::repeatedString ("0,", (int) mostJsonBytes) + "0]");
    ASSERT_TRUE (pass());

    EXPECT_TRUE (stored ("take-1-bar1.flac").existsAsFile());
    EXPECT_FALSE (stored ("take-2-bar1.flac").exists());
    EXPECT_FALSE (stored ("take-3-bar1.flac").exists());
    EXPECT_FALSE (stored ("take-5-bar1.json").exists());
    // A header that claims more is read as far as the file goes, and no further.
    const auto read = samplesOf (stored ("take-4-bar1.flac")).getNumSamples();
    EXPECT_GE (read, 4800);
    // At three bytes a sample this is what the whole file could hold, header included, so more
    // samples would mean reading past its end.
    EXPECT_LE (read, (int) claimsMore.getSize() / 3);
    EXPECT_FALSE (sync->progress().failed);
}

TEST_F (BackupPass, UploadTimesInSecondsBecomeWholeMilliseconds)
{
    const auto wav = addTake ("Demo", "take-1-bar1", 4800);
    for (const auto& [seconds, ms] : { std::pair<const char*, juce::int64> { "2.5", 2500 }, { "2.4996", 2500 }, { "-3", -1 }, { "\"7\"", 0 } })
    {
        // Clears the marks, so each case takes its time from the list and not from the round
        // before.
        cloud::writeMarks (takes, {});
        // Both files are listed, so the take counts as backed up and only its time is left to
        // learn.
        const auto files = juce::String ("{\"files\":[{\"name\":\"take-1-bar1.flac\",\"uploaded\":1},{\"name\":\"take-1-bar1.json\",\"uploaded\":")
                           + seconds + "}],\"deleted\":[]}";
        cannedAnswer ("/api/cloud/files", 200, files);
        ASSERT_TRUE (pass());
        // 2.4996 seconds are 2499.6 ms and round to 2500; any negative time becomes -1, and a time
        // in quotes 0.
        EXPECT_EQ (marks()["take-1-bar1"].uploaded, ms) << seconds;
    }
    EXPECT_FALSE (stored ("take-1-bar1.flac").exists());   // the cloud said it held the take
}

// --- Faults: each leaves the takes as they were and the next pass completes the backup

TEST_F (BackupPass, AServiceFailingThenRecoveringLosesNothing)
{
    const auto wav = addTake ("Demo", "take-1-bar1", 4800);
    const auto before = wav.loadFileAsString();
    // Without a file list the pass cannot tell what is missing, so it ends before anything is
    // uploaded.
    cannedAnswer ("/api/cloud/files", 500, "{\"error\":\"down\"}");
    ASSERT_TRUE (pass());
    EXPECT_TRUE (sync->progress().failed);
    EXPECT_FALSE (stored ("take-1-bar1.flac").exists());

    // Now the list and the offer work and only the report that an upload is done fails. The take
    // has to stay unmarked, although its bytes may already be in the store.
    cannedAnswer ("/api/cloud/done", 500, "{}");
    ASSERT_TRUE (pass());
    EXPECT_TRUE (sync->progress().failed);
    EXPECT_EQ (marks().count ("take-1-bar1"), 0u);

    // No canned answer is left, so this pass has to finish what the two before it could not.
    ASSERT_TRUE (pass());
    EXPECT_FALSE (sync->progress().failed);
    EXPECT_EQ (marks().count ("take-1-bar1"), 1u);
    EXPECT_TRUE (stored ("take-1-bar1.json").existsAsFile());
    EXPECT_EQ (wav.loadFileAsString(), before);
}

TEST_F (BackupPass, AnUploadOfferThatNeverAnswersEndsThePassAndTheNextOneUploads)
{
    addTake ("Demo", "take-1-bar1", 4800);
    // The request is held open without an answer, so the pass goes on only when its own time limit
    // has run out.
    cannedAnswer ("/api/cloud/upload", 0, {}, 1, true);
    ASSERT_TRUE (pass());
    EXPECT_TRUE (sync->progress().failed);
    EXPECT_EQ (marks().count ("take-1-bar1"), 0u);

    ASSERT_TRUE (pass());
    EXPECT_FALSE (sync->progress().failed);
    EXPECT_TRUE (stored ("take-1-bar1.flac").existsAsFile());
}

TEST_F (BackupPass, SignOutStopsAPassBetweenTakes)
{
    // Thirty takes of 48000 samples make the pass long enough to be stopped while it is still at
    // work.
    for (int i = 1; i <= 30; ++i)
        addTake ("Demo", "take-" + juce::String (i) + "-bar1", 48000);
    ASSERT_TRUE (signedIn());
    ASSERT_TRUE (sync->startPass (false));
    // Waits for the first finished take, so that the stop falls into the middle of the pass and
    // not before its start.
    ASSERT_TRUE (lntest::runUntil ([this] { return sync->progress().takesBackedUp >= 1; }, 60000));
    sync->stopPass();
    ASSERT_TRUE (lntest::runUntil ([this] { return ! sync->isThreadRunning(); }, 20000));
    EXPECT_LT (sync->progress().takesBackedUp, 30);
    // A full pass would report 30 takes with two files each, 60 in all.
    EXPECT_LT (answered ("POST /api/cloud/done 200"), 60);
}

TEST_F (BackupPass, SignOutEndsAPassThatWaitsOnASilentService)
{
    addTake ("Demo", "take-1-bar1", 4800);
    cannedAnswer ("/api/cloud/files", 0, {}, 1, true);
    ASSERT_TRUE (signedIn());
    ASSERT_TRUE (sync->startPass (false));
    // The service holds the request open for 30 s, and the request would wait 15 s for it.
    lntest::runFor (500);
    sync->stopPass();
    // The 10 seconds allowed are less than the request's own 15, so the thread can only end in
    // time if the stop breaks off the wait.
    EXPECT_TRUE (lntest::runUntil ([this] { return ! sync->isThreadRunning(); }, 10000));
    EXPECT_FALSE (stored ("take-1-bar1.flac").exists());
}

TEST_F (BackupPass, NoPassStartsDuringALiveSessionOrWithoutKeepsake)
{
    ASSERT_TRUE (signedIn());
    // The argument is true while a live session runs. The account is signed in here, so the
    // session alone is what refuses the pass.
    EXPECT_FALSE (sync->startPass (true));
    account->signOut();
    // No session this time: the pass is refused because nobody is signed in.
    EXPECT_FALSE (sync->startPass (false));
}

// A quota that holds one take of noisy audio (about 13 kB as FLAC) but not two.
struct SmallStore : testing::Test, CloudStack
{
    SmallStore() : CloudStack ((juce::int64) 16000) {}
};

TEST_F (SmallStore, AFullStoreSaysSoAndLeavesTheLocalTakesUntouched)
{
    // The first take leaves about 3 kB of the 16000 bytes, too little for the second.
    const auto first = addTake ("Demo", "take-1-bar1", 4800);
    const auto second = addTake ("Demo", "take-2-bar1", 4800);
    juce::MemoryBlock before;
    second.loadFileAsData (before);
    ASSERT_TRUE (pass());

    EXPECT_TRUE (sync->progress().full);
    EXPECT_TRUE (stored ("take-1-bar1.flac").existsAsFile());
    EXPECT_FALSE (stored ("take-2-bar1.flac").exists());
    juce::MemoryBlock after;
    second.loadFileAsData (after);
    EXPECT_EQ (after, before);
    EXPECT_TRUE (first.existsAsFile());
    // Left unmarked, the second take is tried again by a later pass, when there may be room.
    EXPECT_EQ (cloud::readMarks (takes).count ("take-2-bar1"), 0u);
    EXPECT_FALSE (sync->progress().failed) << "the store was reached: it is full, not out of reach";

    // The next pass lists what the store holds, and this computer's copies as local, though it
    // stops at the full store again.
    ASSERT_TRUE (pass());
    EXPECT_TRUE (sync->progress().full);
    EXPECT_FALSE (sync->progress().failed);
    const auto listed = sync->cloudList();
    // The list holds what is in the store, so the take that found no room is missing from it
    // although it is on this computer.
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].name, "take-1-bar1");
    EXPECT_TRUE (listed[0].local);
}

} // namespace
} // namespace ln::test
