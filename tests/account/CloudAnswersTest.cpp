/*
 * Feeds the cloud backup with answers that are wrong, mistyped or hostile. The first tests call
 * the readers directly and check which entries survive and what the others fall back to. The
 * HostileCloud tests then queue such answers for one endpoint at a time and run whole passes over
 * a takes folder with one real take. After them the take must be unchanged and nothing may have
 * been written outside that folder.
 */
#include "account/CloudAnswers.h"
#include "account/CloudList.h"
#include "account/CloudMarker.h"
#include "common/StrictJson.h"
#include "tests/account/support/CloudStack.h"

#include <gtest/gtest.h>

namespace ln::test
{
namespace
{

TEST (CloudList, ReadsAnyAnswerWithMissingOrMistypedKeysAsEmptyOrZero)
{
    struct Case
    {
        // The values after the number of takes describe the first take and are not looked at when
        // that number is 0.
        const char* answer;
        size_t takes;
        int take, startBar;
        double seconds, uploaded;
    };
    // 96000 samples at 48000 a second give 2.0 seconds. A missing or zero rate, a negative length
    // or a quotient too large for a double (1e300 / 1e-300) gives 0. A bar that is missing or
    // below 1 becomes 1, and an entry whose stem is not text is dropped.
    const Case cases[] = {
        { R"({"takes":[{"stem":"t","take":4,"startBar":9,"sampleRate":48000,"lengthSamples":96000,"uploaded":12.5}]})", 1, 4, 9, 2.0, 12.5 },
        { R"({"takes":[{"stem":"t","take":"4","startBar":"9","sampleRate":"48000","lengthSamples":96000,"uploaded":"12"}]})", 1, 0, 1, 0.0, 0.0 },
        { R"({"takes":[{"stem":"t","startBar":-3,"sampleRate":0,"lengthSamples":96000}]})", 1, 0, 1, 0.0, 0.0 },
        { R"({"takes":[{"stem":"t","sampleRate":1e-300,"lengthSamples":1e300}]})", 1, 0, 1, 0.0, 0.0 },
        { R"({"takes":[{"stem":"t","sampleRate":48000,"lengthSamples":-5}]})", 1, 0, 1, 0.0, 0.0 },
        { R"({"takes":[{"stem":7},{"song":"s"},[],null,"t"]})", 0, 0, 0, 0.0, 0.0 },
        { R"({"takes":{"stem":"t"}})", 0, 0, 0, 0.0, 0.0 },
        { R"({"list":[]})", 0, 0, 0, 0.0, 0.0 },
        { "not json", 0, 0, 0, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto takes = cloudTakesFrom (readJson (juce::String (c.answer))["takes"]);
        ASSERT_EQ (takes.size(), c.takes) << c.answer;
        // There is no first take to look at.
        if (c.takes == 0)
            continue;
        EXPECT_EQ (takes[0].take, c.take) << c.answer;
        EXPECT_EQ (takes[0].startBar, c.startBar) << c.answer;
        EXPECT_DOUBLE_EQ (takes[0].seconds, c.seconds) << c.answer;
        EXPECT_DOUBLE_EQ (takes[0].uploaded, c.uploaded) << c.answer;
        EXPECT_FALSE (takes[0].local);
    }
}

TEST (CloudFileList, ReadsNamesTimesAndDeletedNamesOfAnyAnswer)
{
    // Times arrive in seconds and are kept in whole milliseconds: 2.4996 becomes 2499.6 and is
    // rounded to 2500. A missing or mistyped time gives 0 and keeps the file, while an entry
    // without a text name is dropped. Among the deleted names only text that is not empty counts.
    const auto list = cloud::FileList::fromJson (readJson (juce::String (R"({"files":[
        {"name":"a.flac","uploaded":2.5},{"name":"a.json","uploaded":2.4996},{"name":"b.flac"},
        {"name":"c.flac","uploaded":-1},{"name":"d.flac","uploaded":"9"},{"name":7},{"uploaded":3},"e.flac"],
        "deleted":["x.flac",4,null,"",{"name":"y.flac"}]})")));
    const std::map<juce::String, juce::int64> expected { { "a.flac", 2500 }, { "a.json", 2500 }, { "b.flac", 0 },
                                                         { "c.flac", -1 }, { "d.flac", 0 } };
    EXPECT_EQ (list.uploadedMs, expected);
    EXPECT_EQ (list.deleted, std::set<juce::String> { "x.flac" });

    for (const auto* answer : { "[]", "{}", "{\"files\":7,\"deleted\":\"x\"}", "" })
    {
        const auto none = cloud::FileList::fromJson (readJson (juce::String (answer)));
        EXPECT_TRUE (none.uploadedMs.empty() && none.deleted.empty()) << answer;
    }
}

TEST (CloudOffer, OnlyAnAddressTheTakeMayTravelToIsTaken)
{
    struct Case
    {
        juce::String answer;
        juce::String address;   // what the upload or download goes to; empty: none
    };
    const std::vector<Case> cases {
        { R"({"url":"http://127.0.0.1:8081/obj/a.flac?sig=Zm9v-_&exp=1790000000"})",
          "http://127.0.0.1:8081/obj/a.flac?sig=Zm9v-_&exp=1790000000" },
        { R"({"url":"https://store.example/obj/a.flac?sig=x"})", "https://store.example/obj/a.flac?sig=x" },
        { R"({"url":"http://store.example/obj/a.flac"})", {} },
        { R"({"url":"file:///etc/passwd"})", {} },
        { R"({"url":"https://store.example/obj/a b.flac"})", {} },
        { R"({"url":"https://store.example/obj/a.flac\r\nX-Evil: 1"})", {} },
        { R"({"url":"https://store.example/obj/\u00e4.flac"})", {} },
        { R"({"url":"https://store.example/obj/\u0007.flac"})", {} },
        { R"({"url":5})", {} },
        { R"({"url":["https://store.example/"]})", {} },
        { R"({"address":"https://store.example/obj/a.flac"})", {} },
        { R"(["https://store.example/obj/a.flac"])", {} },
        { "https://store.example/obj/a.flac", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cloud::offeredAddress (readJson (c.answer)), c.address) << c.answer;
}

TEST (CloudMarker, KeepsOnlyTextHashesWithTimesAndWritesWhatItReads)
{
    // Four of the eight entries stay. A hash that is a number, empty or without a time drops the
    // entry; a negative time becomes -1, and a time in quotes becomes 0 with its hash kept.
    const auto marks = cloud::marksFrom (readJson (juce::String (
        R"({"a":["123",2500],"b":["456",-1],"c":["789",-7],"d":[1,2],"e":["",2],"f":["x"],"g":"x","h":["9","12"]})")));
    ASSERT_EQ (marks.size(), 4u);
    EXPECT_EQ (marks.at ("a").uploaded, 2500);
    EXPECT_EQ (marks.at ("b").uploaded, -1);
    EXPECT_EQ (marks.at ("c").uploaded, -1);
    EXPECT_EQ (marks.at ("h").uploaded, 0);

    lntest::TempFolder folder { "marker" };
    // The marks go to disk and come back, so the written form has to be one the reader accepts in
    // full.
    ASSERT_TRUE (cloud::writeMarks (folder.path(), marks));
    const auto text = folder.child (cloud::markerName).loadFileAsString();
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    const auto again = cloud::readMarks (folder.path());
    ASSERT_EQ (again.size(), marks.size());
    for (const auto& [stem, mark] : marks)
        EXPECT_TRUE (again.at (stem).hash == mark.hash && again.at (stem).uploaded == mark.uploaded) << stem;

    // A marker file cut off in the middle counts as no marks at all, not as the part that can
    // still be read.
    folder.child (cloud::markerName).replaceWithText ("{\"a\":[\"1\",");
    EXPECT_TRUE (cloud::readMarks (folder.path()).empty());
}

// Bad answers from the service, endpoint by endpoint, against a pass over a real takes folder.
struct HostileCloud : testing::Test, CloudStack
{
    // A failure here keeps the test body from running, so no test goes on without the store. The
    // take's bytes are kept to be compared at the end.
    void SetUp() override
    {
        ASSERT_TRUE (store.running()) << "run under tests/support/with-nginx";
        wav = addTake ("Demo", "take-1-bar1", 4800);
        wav.loadFileAsData (before);
    }

    // Nothing but the takes folder changed in the home folder, and the take is as it was.
    void expectNothingElseWritten() const
    {
        // Settings files are the one exception, since the account keeps its settings in the home
        // folder too.
        for (const auto& file : home.path().findChildFiles (juce::File::findFiles, true))
            EXPECT_TRUE (file.isAChildOf (takes) || file.getFileName().endsWith (".settings")) << file.getFullPathName();
        juce::MemoryBlock now;
        wav.loadFileAsData (now);
        EXPECT_EQ (now, before);
    }

    juce::File wav;
    juce::MemoryBlock before;
};

TEST_F (HostileCloud, BadCloudListsLeaveAnEmptyOrPartialList)
{
    // The last answer opens 41 arrays and closes one, so it is both deeply nested and incomplete.
    const juce::StringArray answers { "not json", "{}", "{\"takes\":\"x\"}", "{\"takes\":[{\"stem\":\"../../x\"},{\"stem\":null}]}",
                                      "[" + juce::String::repeatedString ("[", 40) + "]" };
    for (const auto& answer : answers)
    {
        cannedAnswer ("/api/cloud/takes", 200, answer);
        ASSERT_TRUE (pass()) << answer;
        // Only the fourth answer holds a text stem. It may be listed as a name, but it must not
        // become a path.
        for (const auto& take : sync->cloudList())
            EXPECT_EQ (take.name, "../../x") << answer;
        // Asked for by name whatever the list said: the download has to fail, and the check at the
        // end shows that it wrote nothing.
        sync->queueDownloads ({ "../../x" });
        ASSERT_TRUE (pass());
        EXPECT_TRUE (sync->progress().downloadFailed);
    }
    expectNothingElseWritten();
}

TEST_F (HostileCloud, BadFileListsNeverMoveOrWriteOutsideTheTakesFolder)
{
    // The names climb out of the folder or are absolute, yet end in the real take's file name, so
    // a reader that kept only the last part would match them. In the last answer the time is a
    // valid double that overflows when it is turned into milliseconds.
    const juce::StringArray answers {
        "not json",
        "{\"files\":[{\"name\":\"../../take-1-bar1.flac\",\"uploaded\":1},{\"name\":\"../../take-1-bar1.json\",\"uploaded\":2}]}",
        "{\"files\":[{\"name\":\"/etc/take-1-bar1.flac\",\"uploaded\":1}],\"deleted\":[\"../take-1-bar1.flac\"]}",
        "{\"files\":[{\"name\":\"take-1-bar1.flac\",\"uploaded\":1e308},{\"name\":\"take-1-bar1.json\",\"uploaded\":\"x\"}],\"deleted\":{}}",
    };
    for (const auto& answer : answers)
    {
        cannedAnswer ("/api/cloud/files", 200, answer);
        ASSERT_TRUE (pass()) << answer;
    }
    // With the bad answers used up, this pass works from the service's own list and has to leave
    // the take in the store.
    ASSERT_TRUE (pass());
    EXPECT_TRUE (stored ("take-1-bar1.flac").existsAsFile());
    expectNothingElseWritten();
}

TEST_F (HostileCloud, BadUploadOffersEndThePassWithTheTakeUnmarked)
{
    // The last address is one a take may be sent to, but nothing is expected to listen there, so
    // it is the upload itself that fails.
    const juce::StringArray answers { "not json", "{}", "{\"url\":5}", "{\"url\":\"http://example.com/obj/x\"}",
                                      "{\"url\":\"file:///tmp/x\"}", "{\"url\":\"http://127.0.0.1:1/obj/x\"}" };
    for (const auto& answer : answers)
    {
        cannedAnswer ("/api/cloud/upload", 200, answer);
        ASSERT_TRUE (pass()) << answer;
        EXPECT_TRUE (sync->progress().failed) << answer;
        // A mark says that a take is in the cloud. One written after a failed upload would keep
        // later passes from sending the take.
        EXPECT_EQ (cloud::readMarks (takes).count ("take-1-bar1"), 0u) << answer;
    }
    expectNothingElseWritten();
    // The same take goes through once the service makes a proper offer, so the failures left
    // nothing behind that blocks it.
    ASSERT_TRUE (pass());
    EXPECT_FALSE (sync->progress().failed);
    EXPECT_EQ (cloud::readMarks (takes).count ("take-1-bar1"), 1u);
}

} // namespace
} // namespace ln::test
