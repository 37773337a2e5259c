#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace ln
{

// The takes folder: one folder per song, each marked by a hidden ".song" file that gives the
// song its identity, holding the take WAV files and their JSON descriptions. Message thread.
class Songs
{
public:
    struct Song
    {
        juce::String id;
        juce::File folder;
        juce::StringArray sources; // session song keys that led to this song
        double used = 0.0;         // ms since 1970; the song list is ordered by it
    };

    // Music/Lumenook/My Takes.
    static juce::File defaultTakesFolder();

    explicit Songs (juce::File takesFolder);

    const juce::File& takesFolder() const { return root; }

    static juce::String folderNameFor (const juce::String& name);
    juce::File uniqueFolderFor (const juce::String& name) const;

    // Every song folder, most recently used first. Folders without an identity get one here.
    std::vector<Song> loadSongs() const;
    Song readSong (const juce::File& folder) const;
    bool writeSong (const Song& song) const;

    Song createSong (const juce::String& name, const juce::String& source, const juce::String& id) const;
    // The folder of exactly that name, else a new song of that name.
    Song songNamed (const juce::String& name) const;
    // The song a take downloaded from the cloud belongs in; description is its JSON.
    Song songForCloudTake (const juce::var& description) const;

    // Renames the song's folder and the song name in its descriptions. False when the folder
    // could not be moved; the song then keeps its folder.
    bool renameSong (Song& song, const juce::String& name) const;

    // Moves the takes recorded in the given session from one song's folder to another's and
    // returns the (old WAV, new WAV) pairs moved. Takes whose names the target already has stay.
    std::vector<std::pair<juce::File, juce::File>> moveSessionTakes (const Song& from, const Song& to,
                                                                     const juce::String& sessionIdentity) const;

    // Deletes a song folder of the takes folder that holds no take files.
    void removeSongIfEmpty (const Song& song) const;

private:
    juce::File root;
};

} // namespace ln
