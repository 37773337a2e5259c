// libFuzzer target: song names from the producer and the booth answer turned into song folder names.
// Whatever the name, the folder lies directly inside My Takes, is not hidden, and is not My Takes itself.

#include "common/Utf8Text.h"
#include "takes/Songs.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    if (! ln::isWellFormedUtf8 (text, size))
        return 0;

    static const auto takes = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("lumenook-fuzz-names").getChildFile ("My Takes");
    const auto name = ln::Songs::folderNameFor (juce::String::fromUTF8 (text, (int) size));
    const auto folder = takes.getChildFile (name);
    if (name.isEmpty() || name.startsWithChar ('.') || folder == takes || folder.getParentDirectory() != takes)
        std::abort();
    return 0;
}
