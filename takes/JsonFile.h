#pragma once

#include <juce_core/juce_core.h>

namespace ln
{

// The JSON files of the takes folder: several lines, CR LF line ends, no byte-order mark.

// The file's JSON, or a void var when it is missing or not strict JSON (common/StrictJson.h).
juce::var readJsonFile (const juce::File& file);

// Writes through a temporary file that then replaces the target, so a full disk or a crash
// leaves the earlier file whole. False when it could not be written. Without sync, as
// replaceFileWith says.
bool writeJsonFile (const juce::File& file, const juce::var& json, bool sync = true);

} // namespace ln
