/*
 * Exercises the download side of cloud sync end to end, against a test store and web service. The
 * fixture first uploads one take and then empties the local takes folder, so each test starts with
 * the take in the cloud only. Tests queue names, run a sync pass, and then look at the progress
 * flags, the files on disk, and how many requests the service answered. Other tests delete a cloud
 * take or fetch one for listening on a thread pool, where results come back through callbacks that
 * the test waits for.
 */
#include "account/CloudMarker.h"
#include "account/CloudTakeFiles.h"
#include "common/StrictJson.h"
#include "takes/JsonFile.h"
#include "tests/account/support/CloudStack.h"

#include <gtest/gtest.h>

namespace ln::test
{
namespace
{

// Takes put in the cloud by another computer: this one's takes folder starts empty.
struct CloudDownloads : testing::Test, CloudStack
{
    // The order matters: the take must be uploaded by a pass before the folder is deleted, or
    // there would be nothing in the store to download. The folder is created again at once, so
    // tests begin with an existing but empty one.
    void SetUp() override
    {
        ASSERT_TRUE (store.running()) << "run under tests/support/with-nginx";
        const auto wav = addTake ("Night Drive", "take-4-bar9", 4800, 0.25f, "song-night");
        ASSERT_TRUE (pass());
        wav.loadFileAsData (original);
        takes.deleteRecursively();
        takes.createDirectory();
    }

    // True means that the pass ran and the queue was emptied, not that the take arrived. A failed
    // download also leaves the queue, so callers must check progress().downloadFailed themselves.
    bool download (const juce::StringArray& names)
    {
        sync->queueDownloads (names);
        return pass() && sync->downloadQueue().isEmpty();
    }

    // Every file under the takes folder but the marker, hidden ones included, by path inside it.
    juce::StringArray filesHere() const
    {
        // Only the marker directly in the takes folder is left out; a file of that name inside a
        // song folder would be listed. Sorting gives failure messages a fixed order.
        juce::StringArray paths;
        for (const auto& file : takes.findChildFiles (juce::File::findFiles, true))
            if (file != takes.getChildFile (cloud::markerName))
                paths.add (file.getRelativePathFrom (takes));
        paths.sort (false);
        return paths;
    }

    juce::MemoryBlock original;
};

TEST_F (CloudDownloads, ATakeLandsInItsSongFolderWithItsDescriptionAndCountsAsBackedUp)
{
    ASSERT_TRUE (download ({ "take-4-bar9" }));
    EXPECT_FALSE (sync->progress().downloadFailed);

    const auto wav = takes.getChildFile ("Night Drive/take-4-bar9.wav");
    // The samples are compared with the stored FLAC rather than with the WAV that was first
    // recorded, so exact equality can be asked for. The channel and length checks are ASSERTs
    // because the loop indexes both buffers.
    const auto here = samplesOf (wav), there = samplesOf (stored ("take-4-bar9.flac"));
    ASSERT_EQ (here.getNumChannels(), 1);
    ASSERT_EQ (here.getNumSamples(), there.getNumSamples());
    for (int i = 0; i < here.getNumSamples(); ++i)
        ASSERT_EQ (here.getSample (0, i), there.getSample (0, i)) << i;
    EXPECT_EQ (wav.withFileExtension ("json").loadFileAsString(), stored ("take-4-bar9.json").loadFileAsString());
    EXPECT_EQ (readJsonFile (takes.getChildFile ("Night Drive/.song"))["id"].toString(), "song-night");

    // The count is taken before another pass and compared after it: a take that has just come down
    // must not be sent back up.
    const auto uploads = answered ("POST /api/cloud/upload 200");
    ASSERT_TRUE (pass());
    EXPECT_EQ (answered ("POST /api/cloud/upload 200"), uploads);
    EXPECT_EQ (sync->progress().takesBackedUp, 1);
    const auto list = sync->cloudList();
    // An ASSERT, since list[0] below would read past the end of an empty list.
    ASSERT_EQ (list.size(), 1u);
    EXPECT_TRUE (list[0].local);
}

TEST_F (CloudDownloads, ATakeAlreadyHereAnywhereSucceedsWithoutAsking)
{
    // Same name, but in another song folder and only 100 samples long. The name alone decides that
    // the take is here, so nothing is requested and no second copy appears under Night Drive.
    addTake ("Elsewhere", "take-4-bar9", 100);
    const auto asked = answered ("GET /api/cloud/download 200");
    ASSERT_TRUE (download ({ "take-4-bar9" }));
    EXPECT_FALSE (sync->progress().downloadFailed);
    EXPECT_EQ (answered ("GET /api/cloud/download 200"), asked);
    EXPECT_FALSE (takes.getChildFile ("Night Drive/take-4-bar9.wav").exists());
}

TEST_F (CloudDownloads, ADownloadCutShortLeavesNothingThatLooksWholeAndTheRetrySucceeds)
{
    // The cut is set for one transfer, so the second download below runs undisturbed without any
    // further control call.
    control ("/test/cut", jsonObject ({ { "name", "take-4-bar9.flac" }, { "times", 1 } }));
    ASSERT_TRUE (download ({ "take-4-bar9" }));
    EXPECT_TRUE (sync->progress().downloadFailed);
    // Any path containing the take's name is refused, which also catches a partial file with an
    // added suffix. Other files may remain.
    for (const auto& path : filesHere())
        EXPECT_FALSE (path.contains ("take-4-bar9")) << path;

    // The failed name is no longer queued, so the retry has to queue it again. The failure flag
    // must also go back to false after a good download.
    ASSERT_TRUE (download ({ "take-4-bar9" }));
    EXPECT_FALSE (sync->progress().downloadFailed);
    EXPECT_TRUE (takes.getChildFile ("Night Drive/take-4-bar9.wav").existsAsFile());
    EXPECT_EQ (samplesOf (takes.getChildFile ("Night Drive/take-4-bar9.wav")).getNumSamples(), 4800);
}

TEST_F (CloudDownloads, NamesThatCouldLeaveTheTakesFolderFailWithoutARequest)
{
    // Answers of 200 and 404 are added together, so a request counts whether or not the service
    // knew the name.
    const auto asked = answered ("GET /api/cloud/download 200") + answered ("GET /api/cloud/download 404");
    // Covers parent and current folder names, the empty name, both kinds of slash, a drive prefix,
    // control characters and wildcards. In "take\x01-4" the hyphen ends the hex escape; a hex
    // digit in its place would become part of the escape.
    const juce::StringArray hostile { "..", ".", "", "../take-4-bar9", "a/take-4-bar9", "a\\take-4-bar9",
                                      "C:take-4-bar9", "take\x01-4", "take-4-bar9\n", "take?*<>" };
    for (const auto& name : hostile)
    {
        EXPECT_FALSE (cloud::isSafeStem (name)) << name;
        ASSERT_TRUE (download ({ name })) << name;
        EXPECT_TRUE (sync->progress().downloadFailed) << name;
    }
    EXPECT_EQ (answered ("GET /api/cloud/download 200") + answered ("GET /api/cloud/download 404"), asked);
    EXPECT_TRUE (filesHere().isEmpty()) << filesHere().joinIntoString (", ");
}

TEST_F (CloudDownloads, AHostileDescriptionStillLandsInsideTheTakesFolder)
{
    for (const auto& songName : { "../../outside", "/etc", "..\\up", "C:\\Windows", "\x01\x02", "" })
    {
        // Without emptying the folder, the take from the previous round would count as already
        // here and the new description would never be fetched.
        takes.deleteRecursively();
        takes.createDirectory();
        auto description = readJson (stored ("take-4-bar9.json").loadFileAsString());
        // A juce::var refers to a shared object, so setting properties through getDynamicObject
        // changes description itself, which is then written back to the store.
        description.getDynamicObject()->setProperty ("songName", songName);
        description.getDynamicObject()->setProperty ("song", juce::Uuid().toString());
        stored ("take-4-bar9.json").replaceWithText (jsonText (description, false));
        ASSERT_TRUE (download ({ "take-4-bar9" })) << songName;
        const auto found = cloud::findTakeWav (takes, "take-4-bar9");
        EXPECT_TRUE (found.isAChildOf (takes)) << songName << " " << found.getFullPathName();
        // Stricter than being somewhere inside: the WAV must sit exactly one folder down, as in
        // takes/song/take.wav, even when the song name is empty or full of separators.
        EXPECT_EQ (found.getParentDirectory().getParentDirectory(), takes) << songName;
    }
    EXPECT_FALSE (home.path().getParentDirectory().getChildFile ("outside").exists());
}

TEST_F (CloudDownloads, BadAnswersToTheDownloadRequestFailTheDownload)
{
    // All of these come with status 200, so the failure has to come from reading the body: text
    // that is not JSON, a missing url, a url of the wrong type, a file address, another host, and
    // an array instead of an object.
    const juce::StringArray answers { "not json", "{}", "{\"url\":7}", "{\"url\":\"file:///etc/passwd\"}",
                                      "{\"url\":\"http://example.com/x\"}", "[1,2]" };
    for (const auto& answer : answers)
    {
        cannedAnswer ("/api/cloud/download", 200, answer);
        ASSERT_TRUE (download ({ "take-4-bar9" })) << answer;
        EXPECT_TRUE (sync->progress().downloadFailed) << answer;
        EXPECT_TRUE (filesHere().isEmpty()) << answer;
    }
}

TEST_F (CloudDownloads, DeletingTakesItOutOfTheStoreAndTheList)
{
    ASSERT_TRUE (pass());
    ASSERT_EQ (sync->cloudList().size(), 1u);
    juce::ThreadPool pool (1);
    // -1 means that the callback has not run yet. The wait ends on any value from 0 up, so a
    // failed request ends it too and is then caught by the comparison with 200.
    int status = -1;
    // Read before the delete, so the later comparison proves that the delete itself raised the
    // version.
    const auto version = sync->listVersion();
    sync->deleteCloudTake (pool, "take-4-bar9", [&status] (int answer) { status = answer; });
    ASSERT_TRUE (lntest::runUntil ([&] { return status >= 0; }, 20000));
    EXPECT_EQ (status, 200);
    EXPECT_TRUE (sync->cloudList().empty());
    EXPECT_GT (sync->listVersion(), version);
    EXPECT_FALSE (stored ("take-4-bar9.flac").exists());
    EXPECT_FALSE (stored ("take-4-bar9.json").exists());

    // Reset first, or the 200 from the first delete would end the wait at once. The second answer
    // is 404 because the take is already gone.
    status = -1;
    sync->deleteCloudTake (pool, "take-4-bar9", [&status] (int answer) { status = answer; });
    ASSERT_TRUE (lntest::runUntil ([&] { return status >= 0; }, 20000));
    EXPECT_EQ (status, 404);
}

TEST_F (CloudDownloads, FetchingForListeningGivesTheCloudsFlacOrTheLocalWav)
{
    juce::ThreadPool pool (1);
    // An optional tells "no callback yet" from "callback with an empty block"; the last case below
    // depends on that difference.
    std::optional<juce::MemoryBlock> fetched;
    const auto fetch = [&] {
        fetched.reset();
        // The first function passes the bytes through unchanged, so the result can be compared
        // directly with a file.
        sync->fetchCloudTake (pool, "take-4-bar9", [] (const juce::MemoryBlock& bytes) { return bytes; },
                              [&] (juce::MemoryBlock bytes) { fetched = std::move (bytes); });
        return lntest::runUntil ([&] { return fetched.has_value(); }, 20000);
    };
    ASSERT_TRUE (fetch());
    juce::MemoryBlock flac;
    stored ("take-4-bar9.flac").loadFileAsData (flac);
    EXPECT_EQ (*fetched, flac);

    ASSERT_TRUE (download ({ "take-4-bar9" }));
    ASSERT_TRUE (fetch());
    juce::MemoryBlock wav;
    takes.getChildFile ("Night Drive/take-4-bar9.wav").loadFileAsData (wav);
    EXPECT_EQ (*fetched, wav);

    // With the take gone from both the store and the disk, the callback must still arrive,
    // carrying an empty block.
    control ("/test/cloud/delete", jsonObject ({ { "name", "take-4-bar9.flac" } }));
    takes.deleteRecursively();
    ASSERT_TRUE (fetch());
    EXPECT_TRUE (fetched->isEmpty());
}

} // namespace
} // namespace ln::test
