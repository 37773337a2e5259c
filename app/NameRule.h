#pragma once

#include <juce_core/juce_core.h>

namespace ln
{

// The form every person's name takes before it is stored, shown or sent:
// no surrounding white space, no control characters, at most 40 characters.
juce::String cleanName (const juce::String& name);

} // namespace ln
