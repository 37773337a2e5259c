#pragma once

// The web service's cloud answers that the backup reads. Pure functions of juce_core: any answer,
// JSON or not, reads as something, with missing or mistyped keys empty or 0.

#include <juce_core/juce_core.h>

#include <map>
#include <set>

namespace ln::cloud
{

// The answer to GET /api/cloud/files.
struct FileList
{
    std::map<juce::String, juce::int64> uploadedMs;   // by file name; -1 when the time is no sane number
    std::set<juce::String> deleted;                   // names the artist deleted from the cloud

    static FileList fromJson (const juce::var& json);
};

// The store's address in the answer to an upload or a download request ({"url"}): only one the
// account's data may travel to (https, or http on this machine), printable ASCII without spaces; empty
// for anything else.
juce::String offeredAddress (const juce::var& offer);

// "uploaded" seconds, possibly fractional, as whole milliseconds; -1 for anything but a sane time.
juce::int64 uploadedMilliseconds (const juce::var& seconds);

} // namespace ln::cloud
