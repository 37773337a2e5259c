/*
 * Checks how a session settles on the song its takes go to. Each test starts in an open session
 * over an empty temporary takes folder, calls decideSong with the beat's key, its title and the
 * cloud's list of takes, and then names a song, picks one or records a take. Results are read both
 * from the choice and from the song files and take descriptions on disk, since the two have to
 * agree.
 */
#include "takes/SongChoice.h"

#include "takes/JsonFile.h"
#include "tests/takes/TakesTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Song = ln::Songs::Song;
using Decision = ln::SongChoice::Decision;

struct SongChoiceTest : ::testing::Test
{
    // A decision only counts inside a session, so one is opened before any test calls decideSong.
    SongChoiceTest() { choice.startSession(); }

    Song songOnDisk (const juce::String& name, const juce::String& id, double used, juce::StringArray sources = {})
    {
        Song song { id, temp.path().getChildFile (name), std::move (sources), used };
        song.folder.createDirectory();
        songs.writeSong (song);
        return song;
    }

    // Records one piece through the writer the take was prepared for; returns its description.
    juce::var recordATake()
    {
        // The writer works on its own thread, so the file must be closed and the queue written out
        // before its description can be read. An empty var comes back if nothing was described.
        ln::TakeFileWriter writer;
        choice.prepareTake (writer);
        const auto piece = lntest::pieceAt (1, 0, 0);
        writer.open (piece, false);
        writer.write (piece);
        writer.close (true);
        writer.waitUntilWritten();
        return writer.descriptionsWritten().isEmpty() ? juce::var() : ln::readJsonFile (writer.descriptionsWritten()[0]);
    }

    static juce::var cloudList (const char* source, const char* song, const char* songName)
    {
        // The var takes shared ownership of the object, so it is not deleted by hand.
        auto* take = new juce::DynamicObject();
        take->setProperty ("source", source);
        take->setProperty ("song", song);
        take->setProperty ("songName", songName);
        return juce::Array<juce::var> { juce::var (take) };
    }

    // Members are initialised in this order: the songs need the folder's path and the choice needs
    // the songs.
    lntest::TempFolder temp;
    ln::Songs songs { temp.path() };
    ln::SongChoice choice { songs };
};

TEST_F (SongChoiceTest, UntitledInAnyCaseProposesNoName)
{
    // The title is compared without its surrounding spaces or its letter case.
    choice.decideSong ("p:1", "  untitled ", {});
    EXPECT_TRUE (choice.proposedName().isEmpty());
    EXPECT_EQ (choice.decision(), Decision::askArtist);
}

TEST_F (SongChoiceTest, AKeyInTwoSongsMatchesTheMoreRecentlyUsed)
{
    songOnDisk ("Older", "1", 1000.0, { "p:1" });
    songOnDisk ("Newer", "2", 2000.0, { "p:1", "p:9" });
    // Has the latest use of the three but a different key, so it shows that the key is matched
    // before the time is compared.
    songOnDisk ("Unrelated", "3", 3000.0, { "p:2" });

    choice.decideSong ("p:1", "Beat", {});

    ASSERT_TRUE (choice.matchedSong().has_value());
    EXPECT_EQ (choice.matchedSong()->id, "2");
    EXPECT_EQ (choice.decision(), Decision::knownSong);
    EXPECT_EQ (choice.proposedName(), "Beat");
    EXPECT_EQ (choice.songList().size(), 3u);
}

TEST_F (SongChoiceTest, TheDecisionIsMadeOncePerSessionAndOnlyInOne)
{
    songOnDisk ("Known", "1", 1000.0, { "p:1" });
    choice.decideSong ("p:2", "", {});
    // The first call found no song for p:2, and that result stands: the second key is ignored
    // although a song on disk has it.
    choice.decideSong ("p:1", "", {});
    EXPECT_EQ (choice.songKey(), "p:2");
    EXPECT_FALSE (choice.matchedSong().has_value());

    // No session is open after this, so the next decideSong leaves the decision at none.
    choice.forget();
    choice.decideSong ("p:1", "", {});
    EXPECT_EQ (choice.decision(), Decision::none);
}

TEST_F (SongChoiceTest, TheCloudListCanKnowTheSongOfAKey)
{
    choice.decideSong ("p:1", "", cloudList ("p:1", "cloud-id", "Night: Song"));

    ASSERT_TRUE (choice.matchedSong().has_value());
    EXPECT_EQ (choice.matchedSong()->id, "cloud-id");
    // The name from the cloud is cleaned before it becomes a folder, so the colon is gone, and the
    // take's description below carries the cleaned name as well.
    EXPECT_EQ (choice.matchedSong()->folder, temp.path().getChildFile ("Night Song"));

    const auto description = recordATake();
    EXPECT_EQ (description["song"].toString(), "cloud-id");
    EXPECT_EQ (description["songName"].toString(), "Night Song");
    EXPECT_EQ (songs.readSong (temp.path().getChildFile ("Night Song")).sources, juce::StringArray ("p:1"));
}

TEST_F (SongChoiceTest, TheFirstTakeOfAnUndecidedSessionMakesASongForTheKey)
{
    choice.decideSong ("link:ABCD2345", "Summer", {});
    // Nobody chose a song, so preparing the take makes one from the proposed name. Being made in
    // this session, it may still be renamed.
    const auto description = recordATake();

    ASSERT_TRUE (choice.currentSong().has_value());
    EXPECT_EQ (choice.currentSong()->folder.getFileName(), "Summer");
    EXPECT_TRUE (choice.currentIsRenamable());

    auto* fields = description.getDynamicObject();
    ASSERT_NE (fields, nullptr);
    // The set keeps its properties in the order they were added, so comparing by index checks the
    // order of the keys in the description.
    const juce::StringArray order { "take", "song", "songName", "session", "source", "startSample" };
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (fields->getProperties().getName (i).toString(), order[i]);
    EXPECT_EQ (description["song"].toString(), choice.currentSong()->id);
    EXPECT_EQ (description["session"].toString(), choice.sessionIdentity());
    EXPECT_EQ (description["source"].toString(), "link:ABCD2345");
}

TEST_F (SongChoiceTest, AMatchedSongOnDiskTakesTheTakes)
{
    songOnDisk ("Known", "1", 1000.0, { "p:1" });
    choice.decideSong ("p:1", "", {});

    // The take joins the existing folder: the list still holds one song, and that song is not
    // renamable because it was there before the session.
    EXPECT_EQ (recordATake()["songName"].toString(), "Known");
    EXPECT_FALSE (choice.currentIsRenamable());
    EXPECT_EQ (songs.loadSongs().size(), 1u);
}

TEST_F (SongChoiceTest, UsingASongAddsTheKeyOnceAndNotesTheTime)
{
    const auto song = songOnDisk ("Known", "1", 1000.0, { "p:1" });
    choice.decideSong ("p:1", "", {});
    // The song already lists p:1, so the key must not appear twice, while the time of use moves on
    // from 1000.
    choice.useSong (song, false);

    const auto onDisk = songs.readSong (song.folder);
    EXPECT_EQ (onDisk.sources, juce::StringArray ("p:1"));
    EXPECT_GT (onDisk.used, 1000.0);
}

TEST_F (SongChoiceTest, NamingRenamesOnlyASongMadeInThisSession)
{
    const auto known = songOnDisk ("Known", "1", 1000.0);
    choice.decideSong ("p:1", "", {});

    choice.useSong (known, false);
    // Known was not made in this session, so naming leaves its folder alone and makes a new song.
    // The second call below then renames that new song instead of making a third.
    ASSERT_TRUE (choice.nameSong ("First name"));
    EXPECT_TRUE (known.folder.isDirectory());
    EXPECT_EQ (choice.currentSong()->folder.getFileName(), "First name");

    ASSERT_TRUE (choice.nameSong ("Second name"));
    EXPECT_EQ (choice.currentSong()->folder.getFileName(), "Second name");
    EXPECT_FALSE (temp.path().getChildFile ("First name").exists());
}

TEST_F (SongChoiceTest, LeavingRemovesASongMadeInTheSessionOnlyWhenItHasNoTakes)
{
    choice.decideSong ("p:1", "Kept", {});
    recordATake();
    // Opens another session, so the decision made for Kept no longer blocks the next decideSong.
    choice.startSession();
    choice.decideSong ("p:1", "", {});
    choice.nameSong ("Never sung");
    // The path is copied now because forget clears the current song.
    const auto empty = choice.currentSong()->folder;

    choice.forget();

    EXPECT_FALSE (empty.exists());
    EXPECT_TRUE (temp.path().getChildFile ("Kept").isDirectory());
    EXPECT_FALSE (choice.currentSong().has_value());
    EXPECT_TRUE (choice.songKey().isEmpty());
}

} // namespace
