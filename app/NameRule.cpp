/*
 * Cleans a name by trimming it, dropping control characters, cutting it to length and trimming
 * again.
 */
#include "app/NameRule.h"

namespace ln
{

namespace
{
constexpr int maxNameLength = 40;

bool isControlCharacter (juce::juce_wchar c) { return c < 32 || c == 127; }
} // namespace

juce::String cleanName (const juce::String& name)
{
    juce::String kept;

    for (auto c : name.trim())
        if (! isControlCharacter (c))
            kept += juce::String::charToString (c);

    // The second trim is needed because the cut can expose a space: a 45-character name whose 40th
    // character is a space ends up 39 long.
    return kept.substring (0, maxNameLength).trim();
}

} // namespace ln
