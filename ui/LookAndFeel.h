#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ln::paper
{
// The program's one look: flat, square-cornered, ink on paper.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    // Copies the current palette into JUCE's colour identifiers; called again after a dark-mode switch.
    void applyColours();
};
} // namespace ln::paper
