#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ln
{
// The Play/Pause button: a play triangle or two pause bars before its label.
class TransportButton : public juce::TextButton
{
public:
    bool playShown = false;   // shows "Pause"

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
} // namespace ln
