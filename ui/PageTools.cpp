/*
 * Stateless helpers with which a page labels, styles, wires, positions and shows its controls.
 */
#include "ui/PageTools.h"

#include "ui/LookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace ln::pages
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Rounds up so that a box of this width holds the last fraction of a pixel: 41.2 gives 42.
int widthOf (const juce::Font& font, const juce::String& text) { return (int) std::ceil (font.getStringWidthFloat (text)); }

void setUp (std::initializer_list<ButtonSetup> setups)
{
    for (const auto& setup : setups)
    {
        setup.button.setButtonText (setup.label);
        paper::setVariant (setup.button, setup.variant);
        setup.button.onClick = setup.click;
    }
}

void place (std::initializer_list<Placed> placed)
{
    // The pointers are used unchecked, so each entry needs a live control.
    for (const auto& [control, bounds] : placed)
        control->setBounds (bounds);
}

void showOnly (const std::vector<juce::Component*>& all, const std::vector<juce::Component*>& shown)
{
    for (auto* control : all)
        control->setVisible (std::find (shown.begin(), shown.end(), control) != shown.end());
}
} // namespace ln::pages
