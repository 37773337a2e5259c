/*
 * Turns the marker's JSON, an object of stem to [hash, upload time] pairs, into a Marks map and
 * back. Reading skips what does not fit instead of failing, and writing replaces the whole file,
 * so a caller reads all marks, changes its own and writes the full map.
 */
#include "account/CloudMarker.h"

#include "common/StrictJson.h"
#include "takes/JsonFile.h"
#include "takes/ReplaceFile.h"

namespace ln::cloud
{

Marks readMarks (const juce::File& takesFolder) { return marksFrom (readJsonFile (takesFolder.getChildFile (markerName))); }

Marks marksFrom (const juce::var& json)
{
    Marks marks;
    auto* object = json.getDynamicObject();
    if (object == nullptr)
        return marks;
    for (const auto& [key, value] : object->getProperties())
    {
        const auto* pair = value.getArray();
        if (pair == nullptr || pair->size() != 2 || ! (*pair)[0].isString() || jsonString ((*pair)[0]).isEmpty())
            continue;
        const auto uploaded = jsonDouble ((*pair)[1]);
        // The upper bound lies below 2^53, so the cast is defined and whole milliseconds stay
        // exact. A pair [h, 1e16] is kept as { h, -1 }.
        const auto known = uploaded >= 0.0 && uploaded < 9.0e15;
        marks[key.toString()] = { (*pair)[0].toString(), known ? (juce::int64) uploaded : -1 };
    }
    return marks;
}

bool writeMarks (const juce::File& takesFolder, const Marks& marks)
{
    auto* object = new juce::DynamicObject();
    const juce::var json (object);
    for (const auto& [stem, mark] : marks)
        if (mark.hash.isNotEmpty())
            object->setProperty (stem, juce::Array<juce::var> { mark.hash, mark.uploaded });
    const auto text = jsonText (json, true);
    return replaceFileWith (takesFolder.getChildFile (markerName), { text.toRawUTF8(), text.getNumBytesAsUTF8() });
}

juce::String descriptionHash (const juce::String& text) { return juce::String (text.hashCode64()); }

} // namespace ln::cloud
