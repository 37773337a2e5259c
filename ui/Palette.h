#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ln::paper
{
// The ten colours every view draws with. Process-wide, message thread only.
struct Palette
{
    juce::Colour paper, ink, inkSoft, inkFaint, rule, wash, signal, disabled, meterTrack, pitch;
};

const Palette& palette();
bool isDark();

// Switches the whole palette; `signal` and `pitch` keep their values in both modes.
void setDark (bool dark);
} // namespace ln::paper
