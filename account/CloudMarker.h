#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace ln::cloud
{

// What the ".cloud" marker file of the takes folder records of one backed-up take.
struct Mark
{
    juce::String hash;           // of the description text as last uploaded or downloaded
    juce::int64 uploaded = -1;   // the cloud's upload time of that description, ms; -1 while unknown
};

// By take stem.
using Marks = std::map<juce::String, Mark>;

constexpr const char* markerName = ".cloud";

// A missing or unreadable marker, and any entry that is not a [text, number] pair, count as nothing.
Marks readMarks (const juce::File& takesFolder);
Marks marksFrom (const juce::var& json);
// One JSON line; entries without a hash are left out. False when it could not be written.
bool writeMarks (const juce::File& takesFolder, const Marks& marks);

// The hash the marker keeps of a description's text.
juce::String descriptionHash (const juce::String& text);

} // namespace ln::cloud
