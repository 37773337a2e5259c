#pragma once

#include <juce_core/juce_core.h>

namespace ln
{
// Upper-cases typed input and keeps only the code alphabet, so "abcd efgh" and "ABCD-EFGH" both work.
juce::String normaliseSessionCode (const juce::String& typed);

bool isSessionCode (const juce::String& normalised);

// "ABCDEFGH" is shown as "ABCD-EFGH".
juce::String displaySessionCode (const juce::String& code);
} // namespace ln
