/*
 * Paints buttons through the paper look into an image and compares chosen pixels with colours of
 * the current palette. The table tests store each expected colour as a function of a palette, so a
 * row is resolved after its test has chosen light or dark. A test sets up the button first, then
 * calls show(), which gives it colours, look and size, and paints it last. The dark setting is
 * shared beyond one test, so the fixture puts it back to light after every test.
 */
#include "Pixels.h"

#include "ui/LookAndFeel.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace
{
using ln::paper::Palette;
using Pick = std::function<juce::Colour (const Palette&)>;

// Defers the read: the member pointer is applied to whichever palette is passed later. It also
// gives plain colours the same type as the lambdas that compute blends, so a table row can hold
// either.
Pick pick (juce::Colour Palette::*colour)
{
    return [colour] (const Palette& p) { return p.*colour; };
}

class PaperButtons : public ::testing::Test
{
protected:
    void TearDown() override { ln::paper::setDark (false); }

    // The look is built before a test body can call setDark, so its colours are applied here, once
    // the mode is settled. Call this before painting: without bounds the button has no area to
    // draw.
    void show (juce::Button& button, int width = 96)
    {
        look.applyColours();
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, width, 30);
    }

    // Lives in the base fixture so that it outlasts both the buttons local to a test and the
    // button member of LinkButton, which refer to it.
    ln::paper::LookAndFeel look { ln::paper::Faces::get() };
};

struct BackgroundCase
{
    const char* name;
    std::optional<int> variant;   // the "paperVariant" property as stored; none: never set
    juce::Button::ButtonState state = juce::Button::buttonNormal;
    bool enabled = true, toggled = false, dark = false;
    // The background is laid down before the button is painted on it; the other three are what
    // must then be seen.
    Pick background, fill, outline, text;
};

void PrintTo (const BackgroundCase& c, std::ostream* out) { *out << c.name; }

class ButtonLook : public PaperButtons, public ::testing::WithParamInterface<BackgroundCase>
{
};

TEST_P (ButtonLook, FillsOutlinesAndLettersInTheVariantsColours)
{
    const auto& c = GetParam();
    ln::paper::setDark (c.dark);
    juce::TextButton button ("Join");
    // An absent property is a case of its own, so it is left unset here and not stored as 0.
    if (c.variant)
        button.getProperties().set ("paperVariant", *c.variant);
    button.setEnabled (c.enabled);
    button.setToggleState (c.toggled, juce::dontSendNotification);
    button.setState (c.state);
    show (button);

    const auto& p = ln::paper::palette();
    const auto image = uitest::paintOn (button, c.background (p));
    // (3, 3) lies inside the border and clear of the centred text, so it samples the bare fill.
    EXPECT_TRUE (uitest::near (image.getPixelAt (3, 3), c.fill (p), 2)) << image.getPixelAt (3, 3).toDisplayString (false);
    // In a 96 x 30 button, columns 0 and 95 at half height are the left and right borders, away
    // from the corners.
    EXPECT_TRUE (uitest::near (image.getPixelAt (0, 15), c.outline (p), 2)) << image.getPixelAt (0, 15).toDisplayString (false);
    EXPECT_TRUE (uitest::near (image.getPixelAt (95, 15), c.outline (p), 2));
    // Glyph edges are blended with the fill, so the text colour is searched for in the middle of
    // the button and not expected at one fixed pixel.
    EXPECT_TRUE (uitest::shows (image, { 24, 6, 48, 18 }, c.text (p)));
}

const auto paper = pick (&Palette::paper), ink = pick (&Palette::ink), signal = pick (&Palette::signal),
           pitch = pick (&Palette::pitch), disabled = pick (&Palette::disabled);

// An empty state means buttonNormal. A missing property and the unknown number 12 must both give
// ink on paper. Variant 5 depends on the toggle state: on, it has the colours of variant 1; off,
// it is ink on paper.
INSTANTIATE_TEST_SUITE_P (
    Variants, ButtonLook,
    ::testing::Values (
        BackgroundCase { "withoutProperty", std::nullopt, {}, true, false, false, paper, paper, ink, ink },
        BackgroundCase { "unknownNumber", 12, {}, true, false, false, paper, paper, ink, ink },
        BackgroundCase { "plainPressed", 0, juce::Button::buttonDown, true, false, false, paper,
                         [] (auto& p) { return p.paper.overlaidWith (p.ink.withAlpha (0.12f)); }, ink, ink },
        BackgroundCase { "plainHovered", 0, juce::Button::buttonOver, true, false, false, paper,
                         [] (auto& p) { return p.paper.overlaidWith (p.ink.withAlpha (0.05f)); }, ink, ink },
        BackgroundCase { "solid", 1, {}, true, false, false, paper, ink, ink, paper },
        BackgroundCase { "solidPressedDark", 1, juce::Button::buttonDown, true, false, true, paper,
                         [] (auto& p) { return p.ink.darker (0.15f); }, ink, paper },
        BackgroundCase { "accent", 2, {}, true, false, false, paper, signal, pitch, pitch },
        BackgroundCase { "accentDisabled", 2, {}, false, false, false, paper, pick (&Palette::rule),
                         [] (auto& p) { return p.rule.overlaidWith (p.disabled.withAlpha (0.6f)); }, disabled },
        BackgroundCase { "blackHovered", 3, juce::Button::buttonOver, true, false, false, paper,
                         [] (auto& p) { return p.pitch.brighter (0.08f); }, pitch, signal },
        BackgroundCase { "onDark", 4, {}, true, false, false, ink, ink, paper, paper },
        BackgroundCase { "toggleOn", 5, {}, true, true, false, paper, ink, ink, paper },
        BackgroundCase { "toggleOff", 5, {}, true, false, false, paper, paper, ink, ink },
        BackgroundCase { "onAccent", 7, {}, true, false, false, signal, signal, pitch, pitch }),
    [] (const auto& info) { return std::string (info.param.name); });

class LinkButton : public PaperButtons
{
protected:
    // Repaints the same button on each call, so a colour set on it earlier stays in force and two
    // calls differ in their text alone.
    juce::Image paintLink (const juce::String& text)
    {
        button.setButtonText (text);
        ln::paper::setVariant (button, ln::paper::ButtonVariant::link);
        show (button);
        return uitest::paintOn (button, ln::paper::palette().paper);
    }

    // Measures the capitals the look draws, whatever case the button's own text has. The 30 is the
    // height show() gives the button.
    int textWidth() { return (int) std::ceil (look.getTextButtonFont (button, 30).getStringWidthFloat ("JOIN")); }

    juce::TextButton button;
};

TEST_F (LinkButton, DrawsNoBoxOnlyUnderlinedUpperCaseText)
{
    const auto image = paintLink ("join");
    const auto& p = ln::paper::palette();
    EXPECT_TRUE (uitest::samePixels (image, paintLink ("JOIN")));
    EXPECT_TRUE (uitest::untouchedOutside (image, { 0, 0, textWidth() + 2, 30 }, p.paper));
    // Row 22 carries the underline. The first and last pixels are skipped because the line may
    // cover them partly, while the comparison is exact.
    for (int x = 1; x < textWidth() - 1; ++x)
        EXPECT_EQ (image.getPixelAt (x, 15 + 7), p.ink) << x;
}

TEST_F (LinkButton, TakesTheButtonsOwnTextColour)
{
    button.setColour (juce::TextButton::textColourOffId, ln::paper::palette().signal);
    const auto image = paintLink ("join");
    EXPECT_EQ (image.getPixelAt (1, 22), ln::paper::palette().signal);
    EXPECT_FALSE (uitest::shows (image, image.getBounds(), ln::paper::palette().ink, 40));
}

TEST_F (PaperButtons, ToggleBoxIsTickedWhenOnAndOutlinedWhenOff)
{
    juce::ToggleButton toggle;
    show (toggle, 30);
    const auto& p = ln::paper::palette();
    const juce::Rectangle<int> box (8, 8, 14, 14);   // centred in 30 x 30

    const auto off = uitest::paintOn (toggle, p.paper);
    EXPECT_EQ (off.getPixelAt (box.getX() + 7, box.getY()), p.ink);
    EXPECT_EQ (off.getPixelAt (box.getX() + 7, box.getY() + 7), p.paper);

    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = uitest::paintOn (toggle, p.paper);
    // Just inside the corner the box is filled with ink and the tick does not reach; the tick
    // itself is paper-coloured and looked for further in.
    EXPECT_EQ (on.getPixelAt (box.getX() + 1, box.getY() + 1), p.ink);
    EXPECT_TRUE (uitest::shows (on, box.reduced (3), p.paper, 20));
    EXPECT_TRUE (uitest::untouchedOutside (on, box, p.paper));
}
} // namespace
