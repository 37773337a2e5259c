/*
 * Checks where the look and feel puts a tooltip and how it paints it. The placing tests pass a
 * text, a mouse position and a window to getTooltipBounds and examine the rectangle; the painting
 * test draws into a small image and examines its pixels. Both work on the LookAndFeel alone, with
 * no real window or mouse.
 */
#include "Pixels.h"

#include "ui/LookAndFeel.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Starts away from 0, 0, so a tip held inside the screen's origin instead of the window's would be
// noticed. The right edge is at 500 and the bottom at 350.
const juce::Rectangle<int> window (100, 50, 400, 300);

struct TipCase
{
    // Also becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    juce::String text;
    juce::Point<int> mouse;
};

// GoogleTest finds this by its name and uses it to print the parameter.
void PrintTo (const TipCase& c, std::ostream* out) { *out << c.name; }

// Serves TEST_P and TEST_F alike. The TEST_F tests have no parameter and mustn't call GetParam().
class TooltipPlace : public ::testing::TestWithParam<TipCase>
{
protected:
    ln::paper::LookAndFeel look { ln::paper::Faces::get() };
};

TEST_P (TooltipPlace, StaysInsideTheWindow)
{
    const auto bounds = look.getTooltipBounds (GetParam().text, GetParam().mouse, window);
    EXPECT_TRUE (window.contains (bounds)) << bounds.toString();
    EXPECT_EQ (bounds.getHeight(), 24);
}

INSTANTIATE_TEST_SUITE_P (Edges, TooltipPlace,
                          ::testing::Values (TipCase { "middle", "Mute me", { 300, 200 } },
                                             TipCase { "rightEdge", "Audio settings", { 495, 200 } },
                                             TipCase { "bottomEdge", "Audio settings", { 300, 345 } },
                                             TipCase { "outsideTopLeft", "Audio settings", { 0, 0 } },
                                             TipCase { "widerThanWindow", juce::String::repeatedString ("Wide ", 40), { 300, 200 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (TooltipPlace, HangsCentredUnderTheMouse)
{
    const auto bounds = look.getTooltipBounds ("Mute me", { 300, 200 }, window);
    EXPECT_NEAR (bounds.getCentreX(), 300, 1);
    // The tip hangs 18 pixels below the mouse. In the bottomEdge case that would be 345 + 18 =
    // 363, below the window, so the tip has to move up.
    EXPECT_EQ (bounds.getY(), 218);
    EXPECT_EQ (bounds.getWidth(), (int) std::ceil (ln::paper::Faces::get()->labelWidth ("Mute me")) + 18);
}

TEST_F (TooltipPlace, WiderThanTheWindowIsCutToItsWidth)
{
    const auto bounds = look.getTooltipBounds (juce::String::repeatedString ("Wide ", 40), { 300, 200 }, window);
    EXPECT_EQ (bounds.getX(), window.getX());
    EXPECT_EQ (bounds.getWidth(), window.getWidth());
}

juce::Image tipImage (juce::LookAndFeel& look, const juce::String& text)
{
    // Cleared at the start, so two images can be compared without leftover memory making them
    // differ.
    juce::Image image (juce::Image::RGB, 120, 24, true);
    juce::Graphics g (image);
    look.drawTooltip (g, text, 120, 24);
    return image;
}

TEST_F (TooltipPlace, IsInkWithUpperCasePaperLettersInset)
{
    const auto image = tipImage (look, "mute me");
    const auto& p = ln::paper::palette();
    // Leaves 8 pixels on either side of the 120, which must stay plain ink; the letters lie
    // between them.
    EXPECT_TRUE (uitest::untouchedOutside (image, { 8, 0, 104, 24 }, p.ink));
    EXPECT_TRUE (uitest::shows (image, { 8, 0, 104, 24 }, p.paper));
    EXPECT_TRUE (uitest::samePixels (image, tipImage (look, "MUTE ME")));
}
} // namespace
