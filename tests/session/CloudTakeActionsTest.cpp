/*
 * Drives the takes sheet's actions against a running cloud service and checks the view state they
 * fill. Setup stores two takes and removes the local copies; a test then calls an action, ticks
 * through shows() until the sheet reaches the expected state, and looks at the sheet, the engine,
 * the store's files or the service's log of answers. Canned answers replace the service's own
 * where a test needs a failure or a particular list. Calling fill() without a tick shows what an
 * action changed at once.
 */
#include "engine/Engine.h"
#include "session/CloudBackupSteps.h"
#include "session/CloudTakeActions.h"
#include "tests/account/support/CloudStack.h"
#include "ui/TakesSheetRows.h"
#include "ui/TakesSheetTexts.h"

#include <gtest/gtest.h>

namespace ln::test
{
namespace
{
// The takes sheet's actions over the real cloud: nginx, lumenook-web and the backup thread, beside the
// backup's own steps as the controller runs both. Each test starts with two takes backed up and then
// gone from this computer, so that they come from the cloud.
struct CloudTakesSheet : testing::Test, CloudStack
{
    void SetUp() override
    {
        ASSERT_TRUE (store.running()) << "run under tests/support/with-nginx";
        actions.onDeleted = [this] { ++deletions; };
        actions.onListening = [this] { ++listenings; };
        addTake ("Night Drive", "take-1-bar3", 9600, 0.25f, "song-a");
        addTake ("Sunburn", "take-2-bar3", 4800, 0.5f, "song-b");
        // This pass must come before the takes are deleted, or there would be nothing to store.
        // The second pass runs with the folder empty, and the list must still hold both takes.
        ASSERT_TRUE (pass());
        takes.deleteRecursively();
        takes.createDirectory();
        ASSERT_TRUE (pass());
        ASSERT_TRUE (shows ([] (const ViewState& s) { return s.cloudListState == 2 && s.cloudTakes.size() == 2; }));
    }

    // Ticks as the controller does until the sheet's state passes the test.
    bool shows (const std::function<bool (const ViewState&)>& test)
    {
        return lntest::runUntil ([&] {
            actions.tick();
            backup.tick (++ticks, false);
            // Emptied on each round, so that nothing from an earlier round can satisfy the test.
            // Both objects fill their share, and the sheet that passed stays for the checks after
            // the wait.
            sheet = {};
            actions.fill (sheet);
            backup.fill (sheet);
            return test (sheet);
        }, 30000);
    }

    // The pointer leads into the current sheet and is good only until shows() fills it again. Null
    // means that the take is not listed.
    const CloudTake* listed (const juce::String& name) const
    {
        for (const auto& take : sheet.cloudTakes)
            if (take.name == name)
                return &take;
        return nullptr;
    }

    VoiceBridge bridge { "producer" };
    // The order of these members matters: the actions use the engine and the pool, so they are
    // built after both and destroyed before them.
    Engine engine { bridge };
    juce::ThreadPool pool { 1 };
    CloudTakeActions actions { *sync, engine, pool };
    CloudBackupSteps backup { *sync, *account };
    ViewState sheet;
    int ticks = 0, deletions = 0, listenings = 0;
};

// The service's list with its songs' takes interleaved and takes without a song among them, as the
// sheet lists it: each song where its first take stands, titled by that take, the songless last.
TEST_F (CloudTakesSheet, TheCloudListStandsGroupedBySongInTheServicesOrder)
{
    // Covers the odd cases: a2 has another song name than a1, n1 has a song but no name for it, o1
    // has a name but no song, and o2 has neither.
    cannedAnswer ("/api/cloud/takes", 200, R"({"takes":[
        {"stem":"a1","song":"s-a","songName":"Night Drive"},
        {"stem":"o1","song":"","songName":"Lost"},
        {"stem":"b1","song":"s-b","songName":"Demo"},
        {"stem":"a2","song":"s-a","songName":"Renamed since"},
        {"stem":"n1","song":"s-n","songName":""},
        {"stem":"o2"},
        {"stem":"b2","song":"s-b","songName":"Demo"}]})");
    ASSERT_TRUE (pass());
    ASSERT_TRUE (shows ([] (const ViewState& s) { return s.cloudTakes.size() == 7; }));

    juce::StringArray songs;
    // A song row opens a new string and each take row is added to the last one, so a song row has
    // to come first. The result shows that a2's newer name is ignored, and that n1 stays apart
    // from the songless takes although both groups carry the same title.
    for (const auto& row : cloudtakes::rows (sheet.cloudTakes))
        if (row.isSong())
            songs.add (row.title + ":");
        else
            songs.getReference (songs.size() - 1) << " " << sheet.cloudTakes[(size_t) row.entry].name;
    EXPECT_EQ (songs.joinIntoString (" | "), "Night Drive: a1 a2 | Demo: b1 b2 | Older takes: n1 | Older takes: o1 o2");
}

// A full store was reached: the sheet lists its takes as usual, and the account line says it is full.
TEST_F (CloudTakesSheet, AFullStoreStillListsItsTakesAndIsNotCalledOutOfReach)
{
    addTake ("Demo", "take-3-bar1", 4800);
    // 507 is HTTP's "Insufficient Storage". The third take is refused, so the list must stay at
    // the two stored in the setup.
    cannedAnswer ("/api/cloud/upload", 507, "{\"error\":\"full\"}");
    ASSERT_TRUE (pass());
    ASSERT_TRUE (shows ([] (const ViewState& s) { return s.cloudFull && ! s.backingUp; }));
    // A full store still answers, so the list counts as loaded and the sheet shows its usual text
    // without a warning.
    EXPECT_EQ (sheet.cloudListState, 2);
    EXPECT_FALSE (sheet.cloudUnreachable);
    EXPECT_EQ (sheet.cloudTakes.size(), 2u);
    const auto message = cloudtakes::message (sheet);
    EXPECT_EQ (message.text, "Play any take straight from the cloud, or download it to this computer, into its song's folder.");
    EXPECT_FALSE (message.warning);
}

// Signed out (here by a token the service refuses), the sheet knows nothing of that account's cloud;
// signed in again, it waits for the account's list and shows every take on it, the one deleted before too.
TEST_F (CloudTakesSheet, SigningOutForgetsTheCloudTakesAndWhatWasDeletedHere)
{
    account->onChanged = [this] { actions.accountChanged (account->isSignedIn()); };
    // The account was signed in before the hook above was set, so the actions are told by hand.
    actions.accountChanged (true);
    actions.remove ("take-1-bar3");
    // listed() can be used inside the condition because shows() fills the member sheet before it
    // calls the test.
    ASSERT_TRUE (shows ([this] (const ViewState& s) { return s.deleting.isEmpty() && listed ("take-1-bar3") == nullptr; }));

    cannedAnswer ("/api/me", 401, "{\"error\":\"revoked\"}");
    account->refresh();
    ASSERT_TRUE (shows ([this] (const ViewState&) { return ! account->isSignedIn(); }));
    EXPECT_TRUE (sheet.cloudTakes.empty());
    EXPECT_EQ (sheet.cloudListState, 0);
    EXPECT_EQ (sheet.backupTotal, -1);

    settings.setAccountToken (token);
    account->refresh();
    ASSERT_TRUE (signedIn());
    // Filled without a tick, before a new list can have arrived: signing in alone must not bring
    // the old one back.
    actions.fill (sheet);
    EXPECT_EQ (sheet.cloudListState, 0) << "no list of this account yet";
    // The store really has lost take-1-bar3, so this list names it again. Only a remembered
    // deletion could still hide it, and that is what must be gone.
    cannedAnswer ("/api/cloud/takes", 200, R"({"takes":[{"stem":"take-1-bar3","song":"song-a","songName":"Night Drive"},
                                                        {"stem":"take-2-bar3","song":"song-b","songName":"Sunburn"}]})");
    ASSERT_TRUE (pass());
    ASSERT_TRUE (shows ([] (const ViewState& s) { return s.cloudListState == 2 && s.cloudTakes.size() == 2; }));
    EXPECT_NE (listed ("take-1-bar3"), nullptr);
}

TEST_F (CloudTakesSheet, ATakePlaysFromTheCloudAndAnotherClickStopsIt)
{
    actions.play ("take-1-bar3");
    // play() returns before the take has been fetched, so the sheet shows it as loading and not
    // yet as playing.
    actions.fill (sheet);
    EXPECT_EQ (sheet.cloudLoading, "take-1-bar3");
    EXPECT_TRUE (sheet.cloudPlaying.isEmpty());
    ASSERT_TRUE (shows ([] (const ViewState& s) { return s.cloudPlaying == "take-1-bar3"; }));
    EXPECT_TRUE (sheet.cloudLoading.isEmpty());
    // The position is zero or more while a take is listened to and negative once it has stopped.
    EXPECT_GE (engine.listenPpq.load(), 0.0);
    EXPECT_EQ (listenings, 1);
    EXPECT_EQ (answered ("GET /api/cloud/download 200"), 1) << "not on this computer: fetched from the store";

    // The same name again stops the take, and the next fill shows it with no tick in between.
    actions.play ("take-1-bar3");
    actions.fill (sheet);
    EXPECT_TRUE (sheet.cloudPlaying.isEmpty());
    EXPECT_LT (engine.listenPpq.load(), 0.0);
}

TEST_F (CloudTakesSheet, OnlyTheLastTakeAskedForPlaysWhenTheFirstArrivesLate)
{
    actions.play ("take-1-bar3");
    actions.play ("take-2-bar3");
    ASSERT_TRUE (shows ([] (const ViewState& s) { return s.cloudPlaying.isNotEmpty(); }));
    EXPECT_EQ (sheet.cloudPlaying, "take-2-bar3");
    // Gives the first take time to arrive late. The single listening counted below shows that it
    // never started, not even briefly.
    lntest::runFor (300);
    actions.fill (sheet);
    EXPECT_EQ (sheet.cloudPlaying, "take-2-bar3");
    EXPECT_EQ (listenings, 1);
}

TEST_F (CloudTakesSheet, ATakeTheStoreCannotGiveSaysSoAndPlaysNothing)
{
    cannedAnswer ("/api/cloud/download", 500, "{\"error\":\"down\"}");
    actions.play ("take-2-bar3");
    ASSERT_TRUE (shows ([] (const ViewState& s) { return s.cloudError.isNotEmpty(); }));
    // The failed fetch must also clear the loading mark, or the sheet would show the take as
    // loading for good.
    EXPECT_EQ (sheet.cloudError, CloudTakeActions::playFailedText);
    EXPECT_TRUE (sheet.cloudLoading.isEmpty());
    EXPECT_TRUE (sheet.cloudPlaying.isEmpty());
    EXPECT_LT (engine.listenPpq.load(), 0.0);
}

TEST_F (CloudTakesSheet, ADeleteLeavesTheStoreAndTheListOrSaysWhyNot)
{
    // Serves one request only: the first delete fails on it, and the second one further down
    // reaches the real store.
    cannedAnswer ("/api/cloud/files", 500, "{\"error\":\"down\"}");
    actions.remove ("take-1-bar3");
    actions.fill (sheet);
    EXPECT_EQ (sheet.deleting, juce::StringArray ("take-1-bar3"));
    // The mark goes away on failure as well as on success, so the error text, the list and the
    // stored files have to tell which it was.
    ASSERT_TRUE (shows ([] (const ViewState& s) { return s.deleting.isEmpty(); }));
    EXPECT_EQ (sheet.cloudError, CloudTakeActions::deleteFailedText);
    EXPECT_NE (listed ("take-1-bar3"), nullptr);
    EXPECT_TRUE (stored ("take-1-bar3.flac").existsAsFile());
    EXPECT_EQ (deletions, 0);

    actions.remove ("take-1-bar3");
    ASSERT_TRUE (shows ([] (const ViewState& s) { return s.deleting.isEmpty(); }));
    EXPECT_TRUE (sheet.cloudError.isEmpty());
    EXPECT_EQ (listed ("take-1-bar3"), nullptr);
    EXPECT_NE (listed ("take-2-bar3"), nullptr);
    // A take is stored as two files, its audio and its JSON, and both must be gone.
    EXPECT_FALSE (stored ("take-1-bar3.flac").existsAsFile());
    EXPECT_FALSE (stored ("take-1-bar3.json").existsAsFile());
    EXPECT_EQ (deletions, 1);
}

TEST_F (CloudTakesSheet, ADownloadLandsInItsSongFolderAndTheListCallsItLocal)
{
    actions.download ({ "take-2-bar3" });
    // Waits for the list to call the take local too, not just for the download queue to empty.
    ASSERT_TRUE (shows ([this] (const ViewState& s) { return s.downloading.isEmpty() && listed ("take-2-bar3")->local; }));
    // The store holds FLAC, but the take comes back as a WAV file, in a folder named after its
    // song.
    EXPECT_TRUE (takes.getChildFile ("Sunburn/take-2-bar3.wav").existsAsFile());
    EXPECT_FALSE (listed ("take-1-bar3")->local);
    EXPECT_TRUE (sheet.cloudError.isEmpty());

    actions.play ("take-2-bar3");
    ASSERT_TRUE (shows ([] (const ViewState& s) { return s.cloudPlaying == "take-2-bar3"; }));
    // Both answers belong to the download above; playing the local copy must not add a third.
    EXPECT_EQ (answered ("GET /api/cloud/download 200"), 2) << "played from this computer's copy";
}

TEST_F (CloudTakesSheet, ADownloadThatFailsSaysSoOnceTheQueueIsEmpty)
{
    // Ten failing answers instead of one, so that further requests for the same take fail as well.
    cannedAnswer ("/api/cloud/download", 500, "{\"error\":\"down\"}", 10);
    actions.download ({ "take-1-bar3" });
    ASSERT_TRUE (shows ([] (const ViewState& s) { return s.cloudError.isNotEmpty(); }));
    EXPECT_EQ (sheet.cloudError, CloudBackupSteps::downloadFailedText);
    // The error shows when nothing is left to download, and no WAV file may remain in the song's
    // folder.
    EXPECT_TRUE (sheet.downloading.isEmpty());
    EXPECT_FALSE (takes.getChildFile ("Night Drive/take-1-bar3.wav").existsAsFile());
}
} // namespace
} // namespace ln::test
