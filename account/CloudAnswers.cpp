/*
 * Reads the cloud's file list and the store's addresses out of JSON, leaving out what the backup
 * cannot use. A file with an unusable upload time stays in the list with -1, so whether a file
 * exists and when it came remain separate questions.
 */
#include "account/CloudAnswers.h"

#include "common/StrictJson.h"
#include "common/WebAddress.h"

#include <cmath>

namespace ln::cloud
{

namespace
{
constexpr double latestMs = 9.0e15;   // well inside int64, and past any real date

const juce::Array<juce::var>& arrayOf (const juce::var& value)
{
    // Static, so the reference returned for a value that is no array stays valid.
    static const juce::Array<juce::var> none;
    const auto* array = value.getArray();
    return array != nullptr ? *array : none;
}

bool printableWithoutSpaces (const juce::String& text)
{
    for (auto c : text)
        if (c <= ' ' || c >= 0x7f)
            return false;
    return true;
}
} // namespace

juce::String offeredAddress (const juce::var& offer)
{
    const auto url = jsonString (offer["url"]);
    return isSecureWebAddress (url) && printableWithoutSpaces (url) ? url : juce::String();
}

juce::int64 uploadedMilliseconds (const juce::var& seconds)
{
    const auto ms = std::round (jsonDouble (seconds) * 1000.0);
    // 12.3456 seconds become 12346 ms. NaN fails both comparisons and gives -1, and the upper
    // bound keeps the cast within int64.
    return ms >= 0.0 && ms < latestMs ? (juce::int64) ms : -1;
}

FileList FileList::fromJson (const juce::var& json)
{
    FileList list;
    // If a name is listed twice, the later entry's time replaces the earlier one.
    for (const auto& file : arrayOf (json["files"]))
        if (const auto name = jsonString (file["name"]); name.isNotEmpty())
            list.uploadedMs[name] = uploadedMilliseconds (file["uploaded"]);
    for (const auto& name : arrayOf (json["deleted"]))
        if (const auto text = jsonString (name); text.isNotEmpty())
            list.deleted.insert (text);
    return list;
}

} // namespace ln::cloud
