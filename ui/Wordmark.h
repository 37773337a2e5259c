#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ln::paper
{
// Draws "Lumenook" in script, as tall as `area`, from its left edge, optionally with the signal swash
// under it; returns the x where the name ends.
float drawWordmark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool withSwash);

// How wide the name is when drawn `height` tall.
float wordmarkWidth (float height);
} // namespace ln::paper
