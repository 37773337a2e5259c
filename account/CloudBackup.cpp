/*
 * Brings the takes folder and the cloud into line, one pass per run. A pass reads the cloud's file
 * list, tidies the folder, uploads what the cloud lacks or has in an older form, and only then
 * applies descriptions changed elsewhere. A mark keeps the hash of the description last in step
 * with the cloud and the cloud's time for it, which tells a local edit from a remote one. The file
 * list is read once, so uploads made in a pass show in the next pass's list.
 */
#include "account/CloudBackup.h"

#include "account/CloudAnswers.h"
#include "account/CloudAudio.h"
#include "account/CloudTakeFiles.h"
#include "common/OlderTakes.h"
#include "common/StrictJson.h"
#include "takes/JsonFile.h"
#include "takes/ReplaceFile.h"
#include "takes/Songs.h"

namespace ln::cloud
{

namespace
{
juce::MemoryBlock utf8 (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

// Loose takes from before songs existed go into "Older takes", unless that name is taken there.
void moveLooseTakes (const juce::File& folder)
{
    // The search is not recursive, so takes already inside song folders are left alone.
    const auto loose = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.wav;*.json");
    if (loose.isEmpty())
        return;
    const auto older = Songs (folder).songNamed (olderTakesSong);
    for (const auto& file : loose)
        if (const auto target = older.folder.getChildFile (file.getFileName()); ! target.exists())
            file.moveFileTo (target);
}

// Each description names the song its folder is, as after a rename.
void nameSongsInDescriptions (const juce::File& folder)
{
    for (const auto& song : Songs (folder).loadSongs())
        for (const auto& file : song.folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.json"))
        {
            auto description = readJsonFile (file);
            auto* object = description.getDynamicObject();
            if (object == nullptr)
                continue;
            const auto id = jsonString (object->getProperty ("song"));
            const auto named = jsonString (object->getProperty ("songName"));
            const auto name = song.folder.getFileName();
            // Rewritten only when exactly one of id and name matches the folder. After a rename
            // from A to B the id still matches and the name becomes B. When both differ, the
            // description names another song and is kept, as when applyChange could not move the
            // take there.
            if ((id != song.id && named != name) || (id == song.id && named == name))
                continue;
            object->setProperty ("song", song.id);
            object->setProperty ("songName", name);
            writeJsonFile (file, description);
        }
}
} // namespace

Backup::Backup (juce::File takesFolder, const Service& s, Counters c, std::function<bool()> stop)
    : folder (std::move (takesFolder)), service (s), counters (c), shouldStop (std::move (stop))
{
}

bool Backup::run()
{
    // Without the list every take would look absent from the cloud, so nothing is touched.
    if (! readCloudFiles())
        return false;
    tidy();
    // Taken after tidy, which moves files and would leave these paths stale.
    local = localTakes (folder);
    looked = true;
    marks = readMarks (folder);
    const auto completed = backUpAll();
    if (completed)
        applyChangesFromElsewhere();
    // Written after a stop or a failed upload too, so the next pass knows which descriptions were
    // already sent.
    writeMarks (folder, marks);
    return completed;
}

std::optional<std::set<juce::String>> Backup::localStems() const
{
    if (! looked)
        return std::nullopt;
    std::set<juce::String> stems;
    for (const auto& [stem, wav] : local)
        stems.insert (stem);
    return stems;
}

bool Backup::readCloudFiles()
{
    int status = 0;
    const auto answer = service.files (status);
    if (status != 200)
        return false;
    cloudFiles = FileList::fromJson (answer);
    return true;
}

void Backup::tidy()
{
    moveLooseTakes (folder);
    nameSongsInDescriptions (folder);
}

juce::int64 Backup::uploadedMs (const juce::String& name) const
{
    const auto found = cloudFiles.uploadedMs.find (name);
    return found == cloudFiles.uploadedMs.end() ? -1 : found->second;
}

bool Backup::backUpAll()
{
    // A count of takes, which hides the member flag of the same name inside this method.
    int looked = 0;
    counters.backedUp = 0;
    for (const auto& [stem, wav] : local)
    {
        if (shouldStop && shouldStop())
            return false;
        // A take deleted from the cloud keeps its local file, but is neither uploaded again nor
        // counted.
        if (cloudFiles.deleted.count (stem + ".flac") > 0)
            continue;
        ++looked;
        if (! backUp (stem, wav))
            return false;
    }
    counters.total = looked;
    return true;
}

// False only when an upload failed; a take that cannot be read as audio waits for the next pass.
bool Backup::backUp (const juce::String& stem, const juce::File& wav)
{
    // A description no reader would take waits, unread, like audio that cannot be read.
    const auto json = wav.withFileExtension ("json");
    if (json.getSize() > (juce::int64) mostJsonBytes)
        return true;
    const auto text = json.loadFileAsString();
    const auto hash = descriptionHash (text);
    // Makes an entry for a take not met before; its empty hash means that no mark exists yet.
    auto& mark = marks[stem];

    const auto inTheCloud = inCloud (stem + ".flac") && inCloud (stem + ".json");
    // Both files must be there. Without a mark, the cloud's copy is taken to be in step with the
    // local one.
    if (inTheCloud && (mark.hash.isEmpty() || mark.hash == hash))
    {
        // Fills in the time left at -1 by an upload in an earlier pass. A time already known is
        // not refreshed, because applyChangesFromElsewhere needs the difference to notice a remote
        // change.
        if (mark.hash.isEmpty() || mark.uploaded < 0)
            mark = { hash, uploadedMs (stem + ".json") };
        ++counters.backedUp;
        return true;
    }

    // Audio goes before the description. If the second upload fails, the next pass finds the audio
    // in the cloud and sends only the description.
    if (! inCloud (stem + ".flac"))
    {
        juce::TemporaryFile flac (".flac");
        if (! encodeTakeAsFlac (wav, flac.getFile()))
            return true;
        if (! uploadAudio (stem, flac.getFile()))
            return false;
    }
    if (! uploadText (stem + ".json", text))
        return false;
    // The cloud's time for this upload is not known yet. With -1, applyChangesFromElsewhere skips
    // the take, so a local edit just sent is not overwritten by a remote one from the same list.
    mark = { hash, -1 };
    ++counters.backedUp;
    return true;
}

bool Backup::uploadAudio (const juce::String& stem, const juce::File& flac)
{
    juce::FileInputStream in (flac);
    if (! in.openedOk())
        return false;
    const auto result = service.upload (stem + ".flac", in, flac.getSize());
    if (result == Service::Upload::full)
        counters.full = true;
    return result == Service::Upload::done;
}

bool Backup::uploadText (const juce::String& name, const juce::String& text)
{
    const auto bytes = utf8 (text);
    // The stream reads from bytes without copying, so bytes must outlive the upload.
    juce::MemoryInputStream in (bytes, false);
    const auto result = service.upload (name, in, (juce::int64) bytes.getSize());
    if (result == Service::Upload::full)
        counters.full = true;
    return result == Service::Upload::done;
}

void Backup::applyChangesFromElsewhere()
{
    for (const auto& [name, uploaded] : cloudFiles.uploadedMs)
    {
        if (shouldStop && shouldStop())
            return;
        if (! name.endsWith (".flac"))
            continue;
        const auto stem = name.dropLastCharacters (5);
        const auto described = uploadedMs (stem + ".json");
        const auto here = local.find (stem);
        const auto mark = marks.find (stem);
        // Only takes that are here, marked and described in the cloud go on; a take found only in
        // the cloud is not fetched.
        if (described < 0 || here == local.end() || mark == marks.end())
            continue;
        // A mark of 1000 against a listed 2000 means another computer changed the description;
        // equal times mean nothing new.
        if (mark->second.uploaded >= 0 && mark->second.uploaded != described)
            applyChange (stem, here->second, described);
    }
}

// The description changed on another computer: it is taken as it is, and the take follows it
// into the song it names when that folder has no file of its name.
void Backup::applyChange (const juce::String& stem, const juce::File& wav, juce::int64 described)
{
    juce::MemoryBlock bytes;
    {
        // The inner scope destroys the stream, which trims the block to the bytes written, before
        // bytes is read.
        juce::MemoryOutputStream out (bytes, false);
        if (! service.download (stem + ".json", out, (juce::int64) mostJsonBytes))
            return;
    }
    const auto description = readJson (bytes);
    // The mark stays as it was, so the next pass sees the same difference and tries again.
    if (! description.isObject())
        return;

    const Songs songs (folder);
    const auto song = songs.songForCloudTake (description);
    auto place = wav;
    // A song folder outside the takes folder is never a target for the move.
    if (song.folder != wav.getParentDirectory() && song.folder.isAChildOf (folder))
    {
        const auto target = song.folder.getChildFile (wav.getFileName());
        // If the name is taken or the move fails, the take stays put and the new description is
        // written beside it.
        if (! target.exists() && wav.moveFileTo (target))
        {
            const auto oldFolder = wav.getParentDirectory();
            // The File wav still holds the old path after the move, so this removes the
            // description left behind there.
            wav.withFileExtension ("json").deleteFile();
            songs.removeSongIfEmpty (songs.readSong (oldFolder));
            place = target;
        }
    }
    // Marked only once the file is replaced. The hash is that of the new text, so the next pass
    // does not upload it back.
    if (replaceFileWith (place.withFileExtension ("json"), bytes))
        marks[stem] = { descriptionHash (bytes.toString()), described };
}

} // namespace ln::cloud
