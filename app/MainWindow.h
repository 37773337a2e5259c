#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's one top-level window; closing it quits.
class MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& title);

    void closeButtonPressed() override;
};
