#pragma once

#include "ui/ViewEnums.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

// What the main view's pages share to build and show their controls.
namespace ln::pages
{
// Calls a callback the controller may have left unassigned.
template <typename Callback, typename... Args>
void raise (const Callback& callback, Args&&... args)
{
    if (callback)
        callback (std::forward<Args> (args)...);
}

juce::String utf8 (const char* text);

int widthOf (const juce::Font&, const juce::String& text);

struct ButtonSetup
{
    juce::TextButton& button;
    juce::String label;
    paper::ButtonVariant variant;
    std::function<void()> click;
};

void setUp (std::initializer_list<ButtonSetup>);

struct Placed
{
    juce::Component* control;
    juce::Rectangle<int> bounds;
};

void place (std::initializer_list<Placed>);

// Shows exactly `shown` among `all`. A control that stays shown is never hidden in passing, so a focused
// editor keeps its focus.
void showOnly (const std::vector<juce::Component*>& all, const std::vector<juce::Component*>& shown);
} // namespace ln::pages
