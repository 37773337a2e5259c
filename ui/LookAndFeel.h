/*
 * Declares the JUCE look that replaces the stock V4 drawing of buttons, toggles, text editors,
 * linear sliders, tooltips and call-out boxes, plus two functions that set a button's
 * ButtonVariant and read a component's. JUCE calls the overrides itself whenever it measures or
 * paints such a widget, so pages only choose a variant and never draw a button. JUCE's colour
 * identifiers hold copies of the palette, which is why applyColours() has to follow each
 * setDark().
 */
#pragma once

#include "ui/Faces.h"
#include "ui/ViewEnums.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ln::paper
{
void setVariant (juce::Button& button, ButtonVariant variant);
ButtonVariant variantOf (const juce::Component& component);

// The program's one look: flat, square-cornered, ink on paper.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit LookAndFeel (std::shared_ptr<const Faces> faces);

    // Copies the current palette into JUCE's colour identifiers; called again after a dark-mode switch.
    void applyColours();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;

private:
    // Shared ownership keeps the faces alive for as long as this object may be asked to draw,
    // whoever else lets go of them.
    std::shared_ptr<const Faces> faces;
};
} // namespace ln::paper
