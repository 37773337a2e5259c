#pragma once

// What the song view's drawings share.

#include "ui/Faces.h"

namespace ln::song
{
constexpr int lanesHeaderHeight = 28;   // the lanes' "Takes" line, and the tracks fold
constexpr int trackRowHeight = 26;

// The label style at a height of its own: mono Medium, spaced out a little, in upper case.
inline juce::Font labelFont (const paper::Faces& faces, float height)
{
    return faces.mono (height, 1).withExtraKerningFactor (0.1f);
}

inline void drawLabel (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                       juce::Justification justification)
{
    g.setFont (font);
    g.drawText (text.toUpperCase(), area, justification, false);
}
} // namespace ln::song
