/*
 * Exercises the folder of songs on a real temporary directory. A song is a folder with a hidden
 * .song file that holds its id, source keys and time of last use, and its takes lie beside that
 * file as a WAV and a JSON description with the same stem. The tests cover turning names into
 * folder names, listing and repairing songs, finding or making the song for a cloud take,
 * renaming, moving a session's takes and removing empty songs. Takes repeat their song's id and
 * name, so the tests that move or rename also read the descriptions back.
 */
#include "takes/Songs.h"

#include "takes/JsonFile.h"
#include "tests/takes/TakesTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Song = ln::Songs::Song;

TEST (FolderNameFor, MakesALegalVisibleNameOfAtMostSixtyCharacters)
{
    // Leading dots, tildes, spaces and path parts go, control characters and line separators
    // become spaces, and a name with nothing left becomes Untitled. The trim also follows the cut
    // at 60: 59 letters and " and more" are cut just after the space, which is then dropped,
    // leaving 59. Dots and tildes in the middle stay.
    const struct
    {
        juce::String name;
        juce::String folder;
    } cases[] = {
        { "  ..My: Song?  ", "My Song" },
        { ". .hidden", "hidden" },
        { "", "Untitled" },
        { "  ", "Untitled" },
        { "...", "Untitled" },
        { juce::String::repeatedString ("a", 80), juce::String::repeatedString ("a", 60) },
        { juce::String::repeatedString ("a", 59) + " and more", juce::String::repeatedString ("a", 59) },
        { "~", "Untitled" },
        { "~root", "root" },
        { "~/Music", "Music" },
        { " ~ .~song", "song" },
        { ". 2", "2" },
        { ".. 2", "2" },
        { ".\t.hidden", "hidden" },
        { "\x01.hidden", "hidden" },
        { "line\none\rtwo\x7f", "line one two" },
        { juce::String ("a") + juce::String::charToString (0x2028) + "b", "a b" },
        { "../../etc", "etc" },
        { "mid~dle.dots", "mid~dle.dots" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ln::Songs::folderNameFor (c.name), c.folder) << c.name;
}

TEST (FolderNameFor, EveryNameMakesAVisibleFolderStrictlyInsideTheTakesFolder)
{
    lntest::TempFolder temp;
    const ln::Songs songs { temp.path() };
    // These names could point at the takes folder itself, above it, at a home folder or at a
    // hidden one. Some clean to the same text, such as ". 2" and ".. 2", and createSong then
    // numbers the later one.
    const juce::String names[] = { "~", "~/", "~root/x", ".", "..", "../", "/", "/tmp", "\\..\\x", ". 2",
                                   ".. 2", ".hidden", "\t.x", "\n..\n", "\x1b[2J", "a/../../b" };

    for (const auto& name : names)
    {
        const auto song = songs.createSong (name, {}, {});
        // Comparing the parent rules out both the takes folder itself and anything deeper or
        // outside.
        EXPECT_EQ (song.folder.getParentDirectory(), temp.path()) << name;
        EXPECT_FALSE (song.folder.getFileName().startsWithChar ('.')) << name;
        EXPECT_TRUE (song.folder.isDirectory()) << name;
    }
}

struct SongsTest : ::testing::Test
{
    // Writes the song file directly instead of calling createSong, so a test can fix the id and
    // time of use, or leave the id empty.
    Song songOnDisk (const juce::String& name, const juce::String& id, double used, juce::StringArray sources = {})
    {
        Song song { id, temp.path().getChildFile (name), std::move (sources), used };
        song.folder.createDirectory();
        songs.writeSong (song);
        return song;
    }

    // A take description as the take file writer leaves it.
    void takeIn (const Song& song, const juce::String& stem, const juce::String& session)
    {
        auto* description = new juce::DynamicObject();
        description->setProperty ("take", 1);
        description->setProperty ("song", song.id);
        description->setProperty ("songName", song.folder.getFileName());
        description->setProperty ("session", session);
        description->setProperty ("wav", stem + ".wav");
        // The WAV is plain text naming its stem, so a test can tell which file ended up where
        // without decoding audio.
        song.folder.getChildFile (stem + ".wav").replaceWithText ("audio of " + stem);
        ln::writeJsonFile (song.folder.getChildFile (stem + ".json"), juce::var (description));
    }

    std::vector<juce::String> namesOf (const std::vector<Song>& list)
    {
        std::vector<juce::String> names;
        for (const auto& song : list)
            names.push_back (song.folder.getFileName());
        return names;
    }

    lntest::TempFolder temp;
    ln::Songs songs { temp.path() };
};

TEST_F (SongsTest, UniqueFolderCountsOnFromTwo)
{
    // Asking for a folder does not create it, so the test makes the folders itself. With Song and
    // Song 2 taken, the next free name is Song 3.
    EXPECT_EQ (songs.uniqueFolderFor ("Song").getFileName(), "Song");
    temp.path().getChildFile ("Song").createDirectory();
    temp.path().getChildFile ("Song 2").createDirectory();
    EXPECT_EQ (songs.uniqueFolderFor ("Song").getFileName(), "Song 3");
}

TEST_F (SongsTest, ASongFileHoldsIdSourcesAndUseInOrder)
{
    songOnDisk ("Demo", "7f3c", 1234.5, { "p:42", "link:ABCD2345" });

    // The whole text is compared, so the order of the keys, the indentation and the line ends are
    // all part of the expected format.
    EXPECT_EQ (temp.path().getChildFile ("Demo/.song").loadFileAsString(),
               "{\r\n"
               "  \"id\": \"7f3c\",\r\n"
               "  \"sources\": [\r\n"
               "    \"p:42\",\r\n"
               "    \"link:ABCD2345\"\r\n"
               "  ],\r\n"
               "  \"used\": 1234.5\r\n"
               "}");
}

TEST_F (SongsTest, TheListIsMostRecentlyUsedFirstAndLeavesOutHiddenFolders)
{
    songOnDisk ("Old", "1", 1000.0);
    songOnDisk ("New", "2", 3000.0);
    songOnDisk ("Middle", "3", 2000.0);
    // Listing gives an identity to any visible folder that lacks one, so without the rule for
    // hidden names this folder would turn up as a song.
    temp.path().getChildFile (".to-send").createDirectory();

    EXPECT_EQ (namesOf (songs.loadSongs()), (std::vector<juce::String> { "New", "Middle", "Old" }));
}

TEST_F (SongsTest, ASongFolderWithoutIdentityIsRepairedOnListing)
{
    const auto bare = temp.path().getChildFile ("Takes from before");
    bare.createDirectory();
    bare.getChildFile ("take-1-bar1.wav").replaceWithText ("audio");
    const auto modified = juce::Time (2021, 4, 5, 12, 0);
    // Set after the WAV is written, because adding a file to a folder changes the folder's own
    // modification time.
    bare.setLastModificationTime (modified);
    songOnDisk ("No id", "", 5.0, { "p:1" });

    const auto listed = songs.loadSongs();
    ASSERT_EQ (listed.size(), 2u);
    // The two are told apart by folder, so the test does not depend on their order in the list.
    const auto& repaired = listed[0].folder == bare ? listed[0] : listed[1];
    const auto& emptyId = listed[0].folder == bare ? listed[1] : listed[0];

    EXPECT_FALSE (repaired.id.isEmpty());
    // A folder with no song file takes its modification time, in milliseconds, as its time of last
    // use.
    EXPECT_EQ (repaired.used, (double) modified.toMilliseconds());
    EXPECT_FALSE (emptyId.id.isEmpty());
    // Only the missing id is filled in; the sources already in the file must survive the repair.
    EXPECT_EQ (emptyId.sources, juce::StringArray ("p:1"));

    // The repair is on disk: reading again finds the same identities.
    EXPECT_EQ (songs.readSong (bare).id, repaired.id);
    EXPECT_EQ (songs.readSong (emptyId.folder).id, emptyId.id);
}

TEST_F (SongsTest, CreateSongMakesItsFolderAndSongFile)
{
    songOnDisk ("Demo", "1", 1.0);
    // The name is taken, so the folder becomes Demo 2. The empty id asks for a new one, which must
    // also be what the file holds, while the id given on the next line is kept as it is.
    const auto made = songs.createSong ("Demo", "p:42", "");
    const auto given = songs.createSong ("Other", "", "cloud-id");

    EXPECT_EQ (made.folder.getFileName(), "Demo 2");
    EXPECT_EQ (songs.readSong (made.folder).id, made.id);
    EXPECT_EQ (songs.readSong (made.folder).sources, juce::StringArray ("p:42"));
    EXPECT_EQ (songs.readSong (given.folder).id, "cloud-id");
    EXPECT_TRUE (songs.readSong (given.folder).sources.isEmpty());
}

TEST_F (SongsTest, SongNamedFindsTheFolderOfThatNameOrMakesIt)
{
    songOnDisk ("Older takes", "kept", 1.0);
    // Unlike createSong, an existing name is reused here and not numbered, so the id written above
    // comes back.
    EXPECT_EQ (songs.songNamed ("Older takes").id, "kept");
    EXPECT_EQ (songs.songNamed ("Fresh").folder, temp.path().getChildFile ("Fresh"));
    EXPECT_TRUE (temp.path().getChildFile ("Fresh/.song").existsAsFile());
}

TEST_F (SongsTest, ACloudTakeGoesToItsSongOrANewOneOrOlderTakes)
{
    songOnDisk ("Demo", "known", 1.0, { "p:1" });
    const auto cloudTake = [] (const char* song, const char* songName, const char* source)
    {
        auto* take = new juce::DynamicObject();
        take->setProperty ("song", song);
        take->setProperty ("songName", songName);
        take->setProperty ("source", source);
        return juce::var (take);
    };

    // The cases run in order on the same disk. The first finds Demo by its id, despite the other
    // name, and adds p:2, which is why the second expects both keys although it brings only p:1.
    // An empty source adds no key. A take without a song id goes to Older takes even though its
    // name and key would fit Demo.
    const struct
    {
        juce::var take;
        juce::String folder;
        juce::String id;
        juce::StringArray sources;
    } cases[] = {
        { cloudTake ("known", "Renamed elsewhere", "p:2"), "Demo", "known", { "p:1", "p:2" } },
        { cloudTake ("known", "Demo", "p:1"), "Demo", "known", { "p:1", "p:2" } },
        { cloudTake ("new", "From the cloud", "p:3"), "From the cloud", "new", { "p:3" } },
        { cloudTake ("nameless", "", ""), "Untitled", "nameless", {} },
        { cloudTake ("", "Demo", "p:1"), "Older takes", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        const auto song = songs.songForCloudTake (c.take);
        EXPECT_EQ (song.folder, temp.path().getChildFile (c.folder));
        // The song for Older takes gets an id the test cannot know in advance, so that case leaves
        // it unchecked.
        if (c.id.isNotEmpty())
        {
            EXPECT_EQ (song.id, c.id);
        }
        EXPECT_EQ (songs.readSong (song.folder).sources, c.sources);
    }
}

TEST_F (SongsTest, RenamingOnlyTheLetterCaseKeepsTheName)
{
    auto song = songOnDisk ("Demo", "7f3c", 1.0);
    takeIn (song, "take-1-bar1", "s");

    // Where the file system ignores letter case, demo already seems to exist as Demo; it must not
    // be taken for another song and become "demo 2". renameSong updates the song passed in, so its
    // folder is read from there afterwards.
    ASSERT_TRUE (songs.renameSong (song, "demo"));
    EXPECT_EQ (song.folder.getFileName(), "demo");
    EXPECT_EQ (songs.loadSongs().size(), 1u);
    EXPECT_EQ (ln::readJsonFile (song.folder.getChildFile ("take-1-bar1.json"))["songName"].toString(), "demo");
    EXPECT_EQ (songs.readSong (song.folder).id, "7f3c");
}

TEST_F (SongsTest, RenamingToAnotherSongsNameNumbersIt)
{
    auto song = songOnDisk ("Demo", "7f3c", 1.0);
    const auto other = songOnDisk ("Final", "9e", 1.0);
    takeIn (song, "take-1-bar1", "s");
    takeIn (other, "take-2-bar1", "s");

    // Final belongs to another song, so the folder becomes Final 2. The takes get the name
    // actually used and keep their song id, and the other song's take stays untouched.
    ASSERT_TRUE (songs.renameSong (song, "Final"));
    EXPECT_EQ (song.folder.getFileName(), "Final 2");
    EXPECT_FALSE (temp.path().getChildFile ("Demo").exists());

    const auto moved = ln::readJsonFile (song.folder.getChildFile ("take-1-bar1.json"));
    EXPECT_EQ (moved["songName"].toString(), "Final 2");
    EXPECT_EQ (moved["song"].toString(), "7f3c");
    EXPECT_EQ (ln::readJsonFile (other.folder.getChildFile ("take-2-bar1.json"))["songName"].toString(), "Final");
}

TEST_F (SongsTest, ARenameThatCannotMoveTheFolderKeepsIt)
{
    auto song = songOnDisk ("Demo", "7f3c", 1.0);
    const auto folder = song.folder;
    // Points the song at a folder that does not exist, so the move has to fail. The song must then
    // keep the folder it had, and the real Demo must stay in place.
    song.folder = temp.path().getChildFile ("Gone meanwhile");

    EXPECT_FALSE (songs.renameSong (song, "New name"));
    EXPECT_EQ (song.folder.getFileName(), "Gone meanwhile");
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (SongsTest, MovingASessionsTakesLeavesOtherSessionsAndNamesTakenThere)
{
    const auto from = songOnDisk ("Demo", "from", 1.0);
    const auto to = songOnDisk ("Final", "to", 1.0);
    takeIn (from, "take-1-bar1", "this session");
    takeIn (from, "take-2-bar1", "an earlier session");
    takeIn (from, "take-3-bar1", "this session");
    // The WAV name of take 3 is already used in the target, so that take has to stay behind with
    // its description, and the file there must not be overwritten.
    to.folder.getChildFile ("take-3-bar1.wav").replaceWithText ("already here");

    const auto moved = songs.moveSessionTakes (from, to, "this session");

    // Of the three takes, 1 moves, 2 belongs to another session and 3 is blocked by its name. The
    // pair gives the old and the new path of the WAV.
    ASSERT_EQ (moved.size(), 1u);
    EXPECT_EQ (moved[0].first, from.folder.getChildFile ("take-1-bar1.wav"));
    EXPECT_EQ (moved[0].second, to.folder.getChildFile ("take-1-bar1.wav"));
    EXPECT_EQ (moved[0].second.loadFileAsString(), "audio of take-1-bar1");
    // The description is rewritten to the target's id and name; otherwise the moved take would
    // still claim to belong to Demo.
    const auto description = ln::readJsonFile (to.folder.getChildFile ("take-1-bar1.json"));
    EXPECT_EQ (description["song"].toString(), "to");
    EXPECT_EQ (description["songName"].toString(), "Final");

    EXPECT_TRUE (from.folder.getChildFile ("take-2-bar1.wav").existsAsFile());
    EXPECT_TRUE (from.folder.getChildFile ("take-3-bar1.json").existsAsFile());
    EXPECT_EQ (to.folder.getChildFile ("take-3-bar1.wav").loadFileAsString(), "already here");
}

TEST_F (SongsTest, MovingEveryTakeRemovesTheEmptiedSong)
{
    const auto from = songOnDisk ("Demo", "from", 1.0);
    const auto to = songOnDisk ("Final", "to", 1.0);
    takeIn (from, "take-1-bar1", "this session");

    // An empty session matches no take, so nothing moves. Only the second call empties Demo, and
    // its folder then goes because nothing but the song file is left.
    EXPECT_TRUE (songs.moveSessionTakes (from, to, "").empty());
    EXPECT_EQ (songs.moveSessionTakes (from, to, "this session").size(), 1u);
    EXPECT_FALSE (from.folder.exists());
}

TEST_F (SongsTest, OnlyASongFolderHoldingNothingButItsSongFileIsRemoved)
{
    // Every case also has the song file written by songOnDisk. One further file of any kind here,
    // even lyrics, is enough to keep the folder.
    const struct
    {
        const char* file;
        bool removed;
    } cases[] = { { nullptr, true }, { "take-1-bar1.wav", false }, { "take-1-bar1.json", false }, { "lyrics.txt", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file == nullptr ? "none" : c.file);
        const auto song = songOnDisk ("Demo", "1", 1.0);
        if (c.file != nullptr)
            song.folder.getChildFile (c.file).replaceWithText ("kept");

        songs.removeSongIfEmpty (song);
        EXPECT_EQ (! song.folder.exists(), c.removed);
        // Clears a folder that was kept, so the next case starts without the extra file.
        song.folder.deleteRecursively();
    }
}

TEST_F (SongsTest, AFolderOutsideTheTakesFolderIsNeverRemoved)
{
    const lntest::TempFolder elsewhere;
    ln::Songs other { elsewhere.path() };
    // The song holds no takes and would qualify for removal; what protects it is that its folder
    // lies outside the takes folder of songs.
    const auto song = other.createSong ("Demo", "", "");

    songs.removeSongIfEmpty (song);
    EXPECT_TRUE (song.folder.isDirectory());
}

} // namespace
