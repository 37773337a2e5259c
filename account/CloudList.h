#pragma once

// The cloud list as the service answers it. Pure functions of juce_core.

#include "common/CloudTake.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace ln
{

// The "takes" array of a cloud list answer, in its order, each take as the service describes it:
// missing or mistyped keys read as empty or 0, and takes without a name are left out. Anything but
// an array reads as no takes.
std::vector<CloudTake> cloudTakesFrom (const juce::var& takes);

} // namespace ln
