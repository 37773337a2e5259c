/*
 * Checks the switch between the light and dark palettes, and the copying of palette colours into
 * JUCE's colour identifiers. The dark setting outlives a test, so the fixture turns it off after
 * each one. The second test switches first and calls applyColours() afterwards, so the look and
 * feel is filled from the dark palette.
 */
#include "ui/LookAndFeel.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
using ln::paper::Palette;

class DarkMode : public ::testing::Test
{
protected:
    void TearDown() override { ln::paper::setDark (false); }
};

TEST_F (DarkMode, SwitchesEightColoursAndKeepsSignalAndPitch)
{
    // Taken by value, so it keeps the light colours whatever palette() returns after the switch.
    const auto light = ln::paper::palette();
    ln::paper::setDark (true);
    const auto& dark = ln::paper::palette();
    EXPECT_TRUE (ln::paper::isDark());

    const std::pair<juce::Colour Palette::*, bool> colours[] = {
        { &Palette::paper, true },  { &Palette::ink, true },        { &Palette::inkSoft, true },
        { &Palette::inkFaint, true }, { &Palette::rule, true },     { &Palette::wash, true },
        { &Palette::disabled, true }, { &Palette::meterTrack, true }, { &Palette::signal, false },
        { &Palette::pitch, false },
    };
    // The comparison must equal the flag, so a colour that should switch but doesn't fails just
    // like one that should stay but changes.
    for (const auto& [colour, switches] : colours)
        EXPECT_EQ (light.*colour != dark.*colour, switches) << (light.*colour).toDisplayString (true);

    ln::paper::setDark (false);
    EXPECT_FALSE (ln::paper::isDark());
    EXPECT_EQ (ln::paper::palette().paper, light.paper);
}

TEST_F (DarkMode, ApplyColoursCopiesTheCurrentPaletteIntoJuceIdentifiers)
{
    ln::paper::LookAndFeel look (ln::paper::Faces::get());
    ln::paper::setDark (true);
    look.applyColours();
    const auto& p = ln::paper::palette();
    const std::pair<int, juce::Colour> expected[] = {
        { juce::ResizableWindow::backgroundColourId, p.paper },
        { juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack },
        { juce::TextEditor::highlightColourId, p.signal.withAlpha (0.35f) },
        { juce::PopupMenu::highlightedBackgroundColourId, p.ink },
        { juce::PopupMenu::highlightedTextColourId, p.paper },
        { juce::TooltipWindow::backgroundColourId, p.ink },
        { juce::Slider::backgroundColourId, p.rule },
    };
    for (const auto& [id, colour] : expected)
        EXPECT_EQ (look.findColour (id), colour) << juce::String::toHexString (id);
}
} // namespace
