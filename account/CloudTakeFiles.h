#pragma once

#include "account/CloudService.h"

#include <juce_core/juce_core.h>

#include <map>

namespace ln::cloud
{

// The take files of the takes folder as the cloud sees them.

// Every WAV under the folder (song folders included, hidden entries left out) with its JSON
// description beside it, by stem.
std::map<juce::String, juce::File> localTakes (const juce::File& takesFolder);

// The WAV of that stem anywhere under the folder, hidden entries left out; a file that does not exist when none.
juce::File findTakeWav (const juce::File& takesFolder, const juce::String& stem);

// A stem from outside that can only name a file inside a song folder: not empty, "." or "..", no
// path separator, drive letter or control character, unchanged as a legal file name.
bool isSafeStem (const juce::String& stem);

// Downloads the take into its song folder: FLAC to WAV through a ".part" file that replaces the
// target only when whole, then its description, then its mark. True at once when the take is here.
bool downloadTake (const juce::File& takesFolder, const Service& service, const juce::String& stem);

} // namespace ln::cloud
