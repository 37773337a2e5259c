#include "takes/JsonFile.h"

namespace ln
{

juce::var readJsonFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    return juce::JSON::parse (file.loadFileAsString());
}

bool writeJsonFile (const juce::File& file, const juce::var& json)
{
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;

        juce::JSON::writeToStream (out, json, false, 15);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace ln
