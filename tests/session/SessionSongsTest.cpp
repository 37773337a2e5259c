/*
 * Checks which song a session's takes belong to and where a cloud session starts from. MoveTakes
 * works on real files in a temporary folder: it lays out songs and takes, lets
 * ln::moveSessionTakesTo choose another song, and looks at what moved. The CloudSession tests
 * build booth answers by hand and read back the song's key and name, the producer's name and the
 * place to resume from.
 */
#include "session/CloudSession.h"
#include "session/SessionSongs.h"

#include "takes/JsonFile.h"

#include <gtest/gtest.h>

namespace
{
struct MoveTakes : ::testing::Test
{
    // Runs after the members are built, so songs and choice are made from a folder that doesn't
    // exist yet.
    MoveTakes() { folder.createDirectory(); }
    ~MoveTakes() override { folder.deleteRecursively(); }

    ln::Songs::Song songOnDisk (const juce::String& name, const juce::String& id)
    {
        ln::Songs::Song song { id, folder.getChildFile (name), {}, 1.0 };
        // The song's folder has to be there before the song and its takes are written into it.
        song.folder.createDirectory();
        songs.writeSong (song);
        return song;
    }

    // A take is a pair, a WAV and a description of the same stem, and the description's session
    // decides whether the take moves. The audio is mere text, since the move looks at no sound
    // here.
    void takeIn (const ln::Songs::Song& song, const juce::String& stem, const juce::String& session)
    {
        auto* description = new juce::DynamicObject();
        description->setProperty ("take", 1);
        description->setProperty ("song", song.id);
        description->setProperty ("session", session);
        description->setProperty ("wav", stem + ".wav");
        song.folder.getChildFile (stem + ".wav").replaceWithText ("audio of " + stem);
        // The var takes over the description object, so nothing has to delete it.
        ln::writeJsonFile (song.folder.getChildFile (stem + ".json"), juce::var (description));
    }

    // A fresh name for each test keeps runs at the same time apart. It has to be declared before
    // songs, which is built from it.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("session-songs-" + juce::Uuid().toString());
    ln::Songs songs { folder };
    ln::SongChoice choice { songs };
};

TEST_F (MoveTakes, theSessionsTakesFollowTheSongChosenFromTheMenu)
{
    const auto demo = songOnDisk ("Demo", "a1");
    const auto final = songOnDisk ("Final", "b2");
    // Comes before the takes are laid out, because the first one carries this session's identity.
    choice.startSession();
    choice.useSong (demo, false);
    takeIn (demo, "take-1-bar1", choice.sessionIdentity());
    takeIn (demo, "take-0-bar1", "an earlier session");

    // Both takes name Demo as their song and differ in their session, so the one that stays shows
    // that the session was looked at.
    ln::moveSessionTakesTo (songs, choice, final);

    EXPECT_TRUE (final.folder.getChildFile ("take-1-bar1.wav").existsAsFile());
    EXPECT_FALSE (demo.folder.getChildFile ("take-1-bar1.wav").exists());
    EXPECT_TRUE (demo.folder.getChildFile ("take-0-bar1.wav").existsAsFile());
    ASSERT_TRUE (choice.currentSong().has_value());
    EXPECT_EQ (choice.currentSong()->folder, final.folder);
    EXPECT_FALSE (choice.currentIsRenamable());
}

TEST_F (MoveTakes, withNoSongYetTheChosenOneIsUsed)
{
    const auto final = songOnDisk ("Final", "b2");
    choice.startSession();
    // There is no current song and no take to move, and the call still has to leave a current song
    // behind.
    ln::moveSessionTakesTo (songs, choice, final);
    ASSERT_TRUE (choice.currentSong().has_value());
    EXPECT_EQ (choice.currentSong()->folder, final.folder);
}

TEST (CloudSession, theSongComesFromWhatTheProducerLeft)
{
    struct Case
    {
        const char *kind, *project, *song, *name;
        juce::String key, songName;
    };
    // A project gives the key "p:" plus its id; without one the key is "link:" plus the code. The
    // booth's name serves as the song's name for an audio beat without a song, but not for the
    // lnm1 one.
    const Case cases[] = {
        { "audio", "p-7", "Night", "loop", "p:p-7", "Night" },
        { "audio", "", "", "loop", "link:CLDB2345", "loop" },
        { "lnm1", "", "", "loop", "link:CLDB2345", "" },
    };
    for (const auto& c : cases)
    {
        ln::BoothAnswer answer;
        answer.info.kind = c.kind;
        answer.info.project = c.project;
        answer.info.song = c.song;
        answer.info.name = c.name;
        // 70 characters, to show that the producer's name is cut to 60.
        answer.info.producer = juce::String::repeatedString ("A", 70);
        ln::CloudSession cloud;
        cloud.start (answer, "CLDB2345");
        EXPECT_EQ (cloud.songKey(), c.key) << c.kind << c.project;
        EXPECT_EQ (cloud.songName(), c.songName) << c.kind << c.project;
        EXPECT_EQ (cloud.producerName().length(), 60);
    }
}

TEST (CloudSession, aStopKeepsThePlaceForTheNextPlay)
{
    ln::CloudSession cloud;
    EXPECT_FALSE (cloud.resumes());
    cloud.playedFrom (32.0);
    EXPECT_EQ (cloud.playbackStartPpq(), 32.0);
    cloud.stopped();
    // A stop after playing makes the session resume, and the next play ends that. Clearing it
    // after a second stop forgets the place.
    EXPECT_TRUE (cloud.resumes());
    cloud.playedFrom (35.5);
    EXPECT_FALSE (cloud.resumes());
    cloud.stopped();
    cloud.clear();
    EXPECT_FALSE (cloud.resumes());
}
} // namespace
