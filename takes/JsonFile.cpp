#include "takes/JsonFile.h"

#include "takes/ReplaceFile.h"

#include "common/StrictJson.h"

namespace ln
{

juce::var readJsonFile (const juce::File& file)
{
    // The size is checked first, so that no file is loaded whole only to be refused.
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || file.getSize() > (juce::int64) mostJsonBytes || ! file.loadFileAsData (bytes))
        return {};

    return readJson (bytes);
}

bool writeJsonFile (const juce::File& file, const juce::var& json, bool sync)
{
    const auto text = jsonText (json, false);
    return replaceFileWith (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), sync);
}

} // namespace ln
