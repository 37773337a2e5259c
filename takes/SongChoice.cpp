/*
 * Decides which song on disk a session's takes belong to. startSession() gives the session an
 * identity, decideSong() looks once for a song that matches the beat's key, and prepareTake()
 * settles on a song and points the writer at its folder. Until a take or a name needs it, a match
 * is merely remembered and nothing is written. Once current is set, later takes stay with it
 * unless nameSong() starts another.
 */
#include "takes/SongChoice.h"

namespace ln
{
namespace
{
const juce::String untitled { "Untitled" };
}

SongChoice::SongChoice (const Songs& songsOnDisk) : songs (songsOnDisk) {}

void SongChoice::startSession()
{
    forget();
    identity = juce::Uuid().toString();
}

void SongChoice::forget()
{
    // Only a song created here is removed, and only if empty; one that was already listed stays.
    // This must run before current is reset.
    if (current && renamable)
        songs.removeSongIfEmpty (*current);

    current.reset();
    renamable = false;
    matched.reset();
    identity = key = proposed = {};
    decidedThisSession = false;
    songDecision = Decision::none;
    list.clear();
}

void SongChoice::decideSong (const juce::String& songKey, const juce::String& name, const juce::var& cloudTakes)
{
    // Without an identity no session has started. Later calls in the same session are ignored, so
    // the choice doesn't change under the artist.
    if (decidedThisSession || identity.isEmpty())
        return;

    decidedThisSession = true;
    key = songKey;
    // The placeholder name in any letter case counts as no name.
    proposed = name.trim().equalsIgnoreCase (untitled) ? juce::String() : name.trim();
    list = songs.loadSongs();

    matched.reset();
    if (key.isNotEmpty())
    {
        for (const auto& song : list)
            if (song.sources.contains (key))
            {
                matched = song;
                break;
            }

        // A song on this disk wins over one known from the cloud takes alone.
        if (! matched)
            matched = cloudSongFor (cloudTakes);
    }

    songDecision = matched ? Decision::knownSong : Decision::askArtist;
}

std::optional<Songs::Song> SongChoice::cloudSongFor (const juce::var& cloudTakes) const
{
    // This result names a folder that may not exist here, with no sources and no time of use;
    // prepareTake() checks the disk before using it.
    if (const auto* takes = cloudTakes.getArray())
        for (const auto& take : *takes)
            if (take["source"].toString() == key && take["song"].toString().isNotEmpty())
                return Songs::Song { take["song"].toString(),
                                     songs.takesFolder().getChildFile (Songs::folderNameFor (take["songName"].toString())),
                                     {}, 0.0 };
    return {};
}

void SongChoice::prepareTake (TakeFileWriter& writer)
{
    if (! current)
    {
        if (! matched)
            useSong (songs.createSong (proposed.isEmpty() ? untitled : proposed, key, {}), true);
        else if (auto listed = listedSong (matched->id))
            useSong (*listed, false);
        else
            useSong (songs.createSong (matched->folder.getFileName(), key, matched->id), true);
    }

    juce::NamedValueSet extra;
    extra.set ("song", current->id);
    // The folder's own name, which follows an earlier rename.
    extra.set ("songName", current->folder.getFileName());
    extra.set ("session", identity);
    extra.set ("source", key);
    writer.setDestination (current->folder, extra);
}

std::optional<Songs::Song> SongChoice::listedSong (const juce::String& id) const
{
    for (auto& song : songs.loadSongs())
        if (song.id == id)
            return song;
    return {};
}

void SongChoice::useSong (Songs::Song song, bool isRenamable)
{
    // Storing the key lets decideSong() recognise this song when the same beat returns. An empty
    // key is left out, as it would identify nothing.
    if (key.isNotEmpty() && ! song.sources.contains (key))
        song.sources.add (key);
    song.used = (double) juce::Time::currentTimeMillis();
    songs.writeSong (song);

    current = std::move (song);
    renamable = isRenamable;
    list = songs.loadSongs();
}

bool SongChoice::nameSong (const juce::String& name)
{
    const auto trimmed = name.trim().isEmpty() ? untitled : name.trim();
    // A song created here is renamed in place. One that was already on disk keeps its name, and a
    // new song takes over for the coming takes.
    if (current && renamable)
    {
        const auto renamed = songs.renameSong (*current, trimmed);
        list = songs.loadSongs();
        return renamed;
    }

    useSong (songs.createSong (trimmed, key, {}), true);
    return true;
}

} // namespace ln
