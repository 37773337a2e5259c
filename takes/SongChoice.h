#pragma once

#include "takes/Songs.h"
#include "takes/TakeFileWriter.h"

#include <optional>
#include <vector>

namespace ln
{

// Which song a session's takes go to: decided once per session from the session's song key,
// chosen or named by the artist, or made at the first take. Message thread.
class SongChoice
{
public:
    enum class Decision
    {
        none,
        knownSong, // a song used with this key before was found
        askArtist
    };

    explicit SongChoice (const Songs& songs);

    // Forgets the earlier session's choices and gives the new session its identity.
    void startSession();
    // Forgets the session's choices; a song made in it that holds no takes leaves the disk.
    void forget();

    // The first call of a session decides; later ones do nothing. cloudTakes is the cloud's
    // list of take descriptions, which may know the song of this key.
    void decideSong (const juce::String& key, const juce::String& name, const juce::var& cloudTakes);

    // Before a take's first piece: makes sure there is a current song and points the writer at it.
    void prepareTake (TakeFileWriter& writer);

    // Makes the song current; renamable only for a song made in this session.
    void useSong (Songs::Song song, bool renamable);
    // Renames the current song when it was made in this session, else makes a new one of that
    // name. False when the folder could not be renamed.
    bool nameSong (const juce::String& name);

    const std::optional<Songs::Song>& currentSong() const { return current; }
    bool currentIsRenamable() const { return renamable; }
    const std::optional<Songs::Song>& matchedSong() const { return matched; }
    Decision decision() const { return songDecision; }
    const std::vector<Songs::Song>& songList() const { return list; }
    const juce::String& proposedName() const { return proposed; }
    const juce::String& songKey() const { return key; }
    const juce::String& sessionIdentity() const { return identity; }

private:
    std::optional<Songs::Song> listedSong (const juce::String& id) const;
    std::optional<Songs::Song> cloudSongFor (const juce::var& cloudTakes) const;

    const Songs& songs;
    std::optional<Songs::Song> current;
    bool renamable = false;
    std::optional<Songs::Song> matched;
    juce::String identity;
    juce::String key;
    juce::String proposed;
    bool decidedThisSession = false;
    Decision songDecision = Decision::none;
    std::vector<Songs::Song> list;
};

} // namespace ln
