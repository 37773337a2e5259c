// libFuzzer target: a song folder's ".song" file and take descriptions read back from disk, through
// every operation that reads them: listing songs, finding a cloud take's song, renaming a song and
// moving a session's takes. The input is the ".song" file, then up to four descriptions, each
// separated by the bytes FF FF.

#include "takes/JsonFile.h"
#include "takes/Songs.h"

#include <unistd.h>

#include <cstdint>

namespace
{
const juce::String session { "s-1" };

juce::File fuzzFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("lumenook-fuzz-songs-" + juce::String ((int) getpid()));
}

juce::Array<juce::MemoryBlock> partsOf (const std::uint8_t* data, std::size_t size)
{
    juce::Array<juce::MemoryBlock> parts { juce::MemoryBlock() };
    for (std::size_t i = 0; i < size && parts.size() <= 5; ++i)
    {
        if (data[i] == 0xff && i + 1 < size && data[i + 1] == 0xff)
            parts.add ({}), ++i;
        else
            parts.getReference (parts.size() - 1).append (data + i, 1);
    }
    return parts;
}

// Names that would leave the takes folder are the folder-name target's finding; followed here, they
// would write outside the fuzzer's own folder.
bool staysInside (const ln::Songs& songs, const juce::String& name)
{
    return songs.takesFolder().getChildFile (ln::Songs::folderNameFor (name)).getParentDirectory() == songs.takesFolder();
}

void exercise (const ln::Songs& songs, const juce::File& demo)
{
    auto listed = songs.loadSongs();
    for (const auto& description : demo.findChildFiles (juce::File::findFiles, false, "*.json"))
    {
        const auto json = ln::readJsonFile (description);
        if (staysInside (songs, json["songName"].toString()))
            songs.songForCloudTake (json);
    }

    for (auto& song : listed)
    {
        if (song.folder != demo)
            continue;
        const auto other = songs.createSong ("Other", "link:ABCD2345", {});
        songs.moveSessionTakes (song, other, session);
        const auto renamed = ln::readJsonFile (other.folder.getChildFile ("take-1-bar1.json"))["songName"].toString();
        auto moved = other;
        if (staysInside (songs, renamed))
            songs.renameSong (moved, renamed);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto root = fuzzFolder();
    const ln::Songs songs (root.getChildFile ("My Takes"));
    const auto demo = songs.takesFolder().getChildFile ("Demo");
    demo.createDirectory();

    const auto parts = partsOf (data, size);
    demo.getChildFile (".song").replaceWithData (parts[0].getData(), parts[0].getSize());
    for (int i = 1; i < parts.size(); ++i)
    {
        const auto stem = "take-" + juce::String (i) + "-bar1";
        demo.getChildFile (stem + ".json").replaceWithData (parts[i].getData(), parts[i].getSize());
        demo.getChildFile (stem + ".wav").replaceWithText ("RIFF");
    }

    exercise (songs, demo);
    root.deleteRecursively();
    return 0;
}
