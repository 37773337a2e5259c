#pragma once

#include <juce_core/juce_core.h>

namespace lntest
{

// A folder of its own for one use, removed with the object. The name is random: test processes
// run side by side, and a "next free name" can be taken by two of them at once.
class TempFolder
{
public:
    explicit TempFolder (const juce::String& use = "test")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("lumenook-" + use + "-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const juce::File& path() const { return folder; }
    juce::File child (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

private:
    const juce::File folder;
};

} // namespace lntest
