/*
 * Finds takes on disk by their WAV and brings single takes down from the cloud. downloadTake()
 * fetches both the audio and the description before it chooses a place, because the song folder
 * follows from the description. Audio, description and mark are then written in that order, each
 * only once the one before is in place.
 */
#include "account/CloudTakeFiles.h"

#include "account/CloudAudio.h"
#include "account/CloudMarker.h"
#include "common/StrictJson.h"
#include "takes/ReplaceFile.h"
#include "takes/Songs.h"

namespace ln::cloud
{

namespace
{
constexpr juce::int64 mostFlacBytes = (juce::int64) 1 << 30;

juce::Array<juce::File> wavsUnder (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*.wav",
                                  juce::File::FollowSymlinks::no);
}

// Keeps what was downloaded only when all of it came.
bool downloadTo (const Service& service, const juce::String& name, const juce::File& file, juce::int64 mostBytes)
{
    auto out = std::make_unique<juce::FileOutputStream> (file);
    // FileOutputStream opens an existing file at its end, so without truncate() old bytes would
    // stay in front of the new ones.
    const auto whole = out->openedOk() && out->truncate().wasOk() && service.download (name, *out, mostBytes);
    // Flushed before the status is read, so an error in writing the last buffered bytes counts
    // too.
    out->flush();
    const auto written = whole && out->getStatus().wasOk();
    out.reset();
    return written && file.getSize() > 0;
}

bool downloadText (const Service& service, const juce::String& name, juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream out (bytes, false);
    const auto whole = service.download (name, out, (juce::int64) mostJsonBytes);
    out.flush();
    return whole && bytes.getSize() > 0;
}

bool placeAudio (const juce::File& flac, const juce::File& target)
{
    // For "a.wav" this is "a.wav.part", which the "*.wav" search does not match, so a half-written
    // take is not found as a local one.
    const auto part = target.withFileExtension ("wav.part");
    part.deleteFile();
    if (decodeFlacAsTake (flac, part) && part.moveFileTo (target))
        return true;
    part.deleteFile();
    return false;
}
} // namespace

std::map<juce::String, juce::File> localTakes (const juce::File& takesFolder)
{
    std::map<juce::String, juce::File> takes;
    // When two folders hold the same stem, emplace keeps the WAV found first.
    for (const auto& wav : wavsUnder (takesFolder))
        if (wav.withFileExtension ("json").existsAsFile())
            takes.emplace (wav.getFileNameWithoutExtension(), wav);
    return takes;
}

juce::File findTakeWav (const juce::File& takesFolder, const juce::String& stem)
{
    if (! isSafeStem (stem))
        return {};
    for (const auto& wav : wavsUnder (takesFolder))
        if (wav.getFileNameWithoutExtension() == stem)
            return wav;
    return {};
}

bool isSafeStem (const juce::String& stem)
{
    if (stem.isEmpty() || stem == "." || stem == ".." || stem.containsAnyOf ("/\\:"))
        return false;
    for (auto c : stem)
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
            return false;
    // createLegalFileName drops characters such as "?", so "a?b" would become "ab". Comparing
    // refuses such a stem instead of storing the take under another name.
    return juce::File::createLegalFileName (stem) == stem;
}

bool downloadTake (const juce::File& takesFolder, const Service& service, const juce::String& stem)
{
    if (! isSafeStem (stem))
        return false;
    if (findTakeWav (takesFolder, stem).existsAsFile())
        return true;

    // Deletes its file when it goes out of scope, so the early returns below need no clean-up.
    juce::TemporaryFile flac (".flac");
    juce::MemoryBlock descriptionBytes;
    if (! downloadTo (service, stem + ".flac", flac.getFile(), mostFlacBytes)
        || ! downloadText (service, stem + ".json", descriptionBytes))
        return false;
    const auto description = readJson (descriptionBytes);
    if (! description.isObject())
        return false;

    const auto song = Songs (takesFolder).songForCloudTake (description);
    const auto target = song.folder.getChildFile (stem + ".wav");
    // The folder was chosen from downloaded content, so the target is checked again before
    // anything is written there.
    if (! target.isAChildOf (takesFolder) || ! placeAudio (flac.getFile(), target))
        return false;
    if (! replaceFileWith (target.withFileExtension ("json"), descriptionBytes))
        return false;

    // Read just before writing, because writeMarks() replaces the whole file and the other takes'
    // marks must be carried over. The upload time stays -1, as the download does not tell it.
    auto marks = readMarks (takesFolder);
    marks[stem] = { descriptionHash (descriptionBytes.toString()), -1 };
    return writeMarks (takesFolder, marks);
}

} // namespace ln::cloud
