#include "takes/JsonFile.h"

#include "takes/ReplaceFile.h"

namespace ln
{

juce::var readJsonFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    return juce::JSON::parse (file.loadFileAsString());
}

bool writeJsonFile (const juce::File& file, const juce::var& json, bool sync)
{
    const auto text = juce::JSON::toString (json, false, 15);
    return replaceFileWith (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), sync);
}

} // namespace ln
