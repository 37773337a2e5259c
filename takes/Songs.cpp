/*
 * Keeps songs as folders on disk and works out which folder a take belongs in. No list of songs is
 * held in memory: loadSongs scans the root and readSong takes each song's identity from its
 * identity file, writing one where the id is empty. Names become folder names through
 * folderNameFor, and new folders also go through uniqueFolderFor. The song's id and folder name
 * are repeated in the take descriptions, so renaming a song or moving takes rewrites those too.
 */
#include "takes/Songs.h"

#include "common/OlderTakes.h"
#include "common/StrictJson.h"
#include "takes/JsonFile.h"

#include <algorithm>
#include <optional>

namespace ln
{
namespace
{
const juce::String songFileName { ".song" };
const juce::String untitled { "Untitled" };
// The limit applies before uniqueFolderFor adds a number, so a 60 character name can become a 62
// character folder such as "... 2".
constexpr int longestFolderName = 60;

juce::var songJson (const Songs::Song& song)
{
    juce::Array<juce::var> sources;
    for (const auto& source : song.sources)
        sources.add (source);

    // The returned var counts the reference to this object and frees it.
    auto* json = new juce::DynamicObject();
    json->setProperty ("id", song.id);
    json->setProperty ("sources", sources);
    json->setProperty ("used", song.used);
    return json;
}

double now() { return (double) juce::Time::currentTimeMillis(); }

juce::Array<juce::File> descriptionsIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.json");
}

// Takes the name from the folder, not from what was asked for, so a number added by
// uniqueFolderFor ends up in the description as well.
void setSongOf (juce::DynamicObject& description, const Songs::Song& song)
{
    description.setProperty ("song", song.id);
    description.setProperty ("songName", song.folder.getFileName());
}
} // namespace

juce::File Songs::defaultTakesFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Lumenook").getChildFile ("My Takes");
}

Songs::Songs (juce::File takesFolder) : root (std::move (takesFolder)) {}

namespace
{
bool isControl (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

juce::String withoutControlCharacters (const juce::String& name)
{
    juce::String clean;
    // Each control character becomes a space instead of vanishing, so the words on both sides of a
    // tab or line break stay apart.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        clean += isControl (*p) ? juce::juce_wchar (' ') : *p;
    return clean;
}

// A leading dot hides a folder, and a leading ~ makes JUCE read the name as a home folder.
juce::String withoutHidingStart (const juce::String& name)
{
    // Skips any mix of dots, tildes and white space: "..~ Intro" gives "Intro". A name made only
    // of these gives an empty string, which folderNameFor replaces.
    auto p = name.getCharPointer();
    while (! p.isEmpty() && (*p == '.' || *p == '~' || juce::CharacterFunctions::isWhitespace (*p)))
        ++p;
    return juce::String (p);
}
} // namespace

juce::String Songs::folderNameFor (const juce::String& name)
{
    // The start is cleaned after the illegal characters are gone, because removing one can expose
    // a dot: "/.demo" becomes ".demo" and then "demo". Trimming comes last since the cut at the
    // length limit can leave a space at the end.
    const auto legal = juce::File::createLegalFileName (withoutControlCharacters (name));
    const auto kept = withoutHidingStart (legal).substring (0, longestFolderName).trimEnd();
    return kept.isEmpty() ? untitled : kept;
}

juce::File Songs::uniqueFolderFor (const juce::String& name) const
{
    const auto base = folderNameFor (name);
    auto folder = root.getChildFile (base);
    // Tries "Demo", then "Demo 2", "Demo 3" and so on. A plain file of that name counts as taken
    // too.
    for (int number = 2; folder.exists(); ++number)
        folder = root.getChildFile (base + " " + juce::String (number));
    return folder;
}

std::vector<Songs::Song> Songs::loadSongs() const
{
    std::vector<Song> songs;
    for (const auto& folder : root.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false))
        if (! folder.getFileName().startsWithChar ('.'))
            songs.push_back (readSong (folder));

    // Songs with equal times keep the order in which the folder scan found them.
    std::stable_sort (songs.begin(), songs.end(), [] (const Song& a, const Song& b) { return a.used > b.used; });
    return songs;
}

Songs::Song Songs::readSong (const juce::File& folder) const
{
    const auto json = readJsonFile (folder.getChildFile (songFileName));
    Song song { json["id"].toString(), folder, {}, jsonDouble (json["used"]) };
    if (const auto* sources = json["sources"].getArray())
        for (const auto& source : *sources)
            song.sources.add (source.toString());

    // A folder without an id becomes a song here, so reading can write to the disk. Writing the
    // new id back is what lets the next read find the same one.
    if (song.id.isEmpty())
    {
        song.id = juce::Uuid().toString();
        // Must be read before writeSong, as adding a file to the folder changes its modification
        // time.
        song.used = (double) folder.getLastModificationTime().toMilliseconds();
        writeSong (song);
    }
    return song;
}

bool Songs::writeSong (const Song& song) const
{
    return writeJsonFile (song.folder.getChildFile (songFileName), songJson (song));
}

Songs::Song Songs::createSong (const juce::String& name, const juce::String& source, const juce::String& id) const
{
    // An id passed in is kept, so later cloud takes that carry it find this song again.
    Song song { id.isNotEmpty() ? id : juce::Uuid().toString(), uniqueFolderFor (name), {}, now() };
    if (source.isNotEmpty())
        song.sources.add (source);

    // A folder that cannot be made now is tried again when the first take is written.
    song.folder.createDirectory();
    writeSong (song);
    return song;
}

Songs::Song Songs::songNamed (const juce::String& name) const
{
    // Looks for the cleaned name, the one a folder would have been created with, so an empty name
    // leads to "Untitled".
    const auto folder = root.getChildFile (folderNameFor (name));
    return folder.isDirectory() ? readSong (folder) : createSong (name, {}, {});
}

Songs::Song Songs::songForCloudTake (const juce::var& description) const
{
    const auto id = description["song"].toString();
    if (id.isEmpty())
        return songNamed (olderTakesSong);

    const auto source = description["source"].toString();
    for (auto& song : loadSongs())
    {
        if (song.id != id)
            continue;

        // Remembers the session key that led here, and touches the disk only when the key is new
        // to the song.
        if (source.isNotEmpty() && ! song.sources.contains (source))
        {
            song.sources.add (source);
            writeSong (song);
        }
        return song;
    }

    // No local song has this id, so one is made with it. If another song already uses the folder
    // name, the new folder gets a number.
    const auto name = description["songName"].toString();
    return createSong (name.isEmpty() ? untitled : name, source, id);
}

bool Songs::renameSong (Song& song, const juce::String& name) const
{
    const auto newName = folderNameFor (name);
    const auto oldName = song.folder.getFileName();
    if (newName == oldName)
        return true;

    // When only the letter case changes, a disk that ignores case reports the new name as taken by
    // this very folder, and uniqueFolderFor would turn "demo" into "Demo 2" instead of "Demo".
    const auto target = newName.equalsIgnoreCase (oldName) ? song.folder.getSiblingFile (newName) : uniqueFolderFor (name);
    if (! song.folder.moveFileTo (target))
        return false;

    // Set only after the move worked, and before the descriptions are rewritten, because setSongOf
    // reads the new name from it.
    song.folder = target;
    for (const auto& file : descriptionsIn (target))
    {
        auto json = readJsonFile (file);
        auto* description = json.getDynamicObject();
        if (description == nullptr)
            continue;

        if (description->getProperty ("song").toString() == song.id
            || description->getProperty ("songName").toString() == target.getFileName())
        {
            setSongOf (*description, song);
            writeJsonFile (file, json);
        }
    }
    return true;
}

namespace
{
// Moves one take's WAV and description; on a failure both stay where they were.
std::optional<std::pair<juce::File, juce::File>> moveTake (const juce::File& description, juce::var& json, const Songs::Song& to)
{
    const auto wav = description.withFileExtension ("wav");
    const auto newWav = to.folder.getChildFile (wav.getFileName());
    const auto newDescription = to.folder.getChildFile (description.getFileName());
    // Both names are checked before anything moves, so the WAV and its description keep their
    // shared base name and nothing in the target is replaced.
    if (newWav.exists() || newDescription.exists())
        return {};

    // A description whose WAV is gone is still moved; the returned pair then names a WAV that does
    // not exist.
    const auto wavMoved = wav.exists();
    if (wavMoved && ! wav.moveFileTo (newWav))
        return {};

    if (! description.moveFileTo (newDescription))
    {
        if (wavMoved)
            newWav.moveFileTo (wav);
        return {};
    }

    // The caller must have checked that json holds an object, as the pointer is used unchecked.
    setSongOf (*json.getDynamicObject(), to);
    writeJsonFile (newDescription, json);
    return std::make_pair (wav, newWav);
}
} // namespace

std::vector<std::pair<juce::File, juce::File>> Songs::moveSessionTakes (const Song& from, const Song& to,
                                                                        const juce::String& sessionIdentity) const
{
    std::vector<std::pair<juce::File, juce::File>> moved;
    // A description without a "session" field reads as an empty string, so an empty identity would
    // match takes of no known session.
    if (sessionIdentity.isNotEmpty())
    {
        to.folder.createDirectory();
        for (const auto& description : descriptionsIn (from.folder))
        {
            auto json = readJsonFile (description);
            if (json.getDynamicObject() != nullptr && json["session"].toString() == sessionIdentity)
                if (auto pair = moveTake (description, json, to))
                    moved.push_back (*pair);
        }
    }

    removeSongIfEmpty (from);
    return moved;
}

void Songs::removeSongIfEmpty (const Song& song) const
{
    // Guards the recursive delete below: only a direct child of the takes folder may go. The
    // search that follows includes hidden entries, so these also keep the folder.
    if (! song.folder.isDirectory() || song.folder.getParentDirectory() != root)
        return;

    // Only the identity file may be left: anything else in the folder is the artist's and stays.
    for (const auto& entry : song.folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        if (entry.getFileName() != songFileName)
            return;

    song.folder.deleteRecursively();
}

} // namespace ln
