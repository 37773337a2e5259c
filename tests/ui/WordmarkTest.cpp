/*
 * Draws the wordmark into a small white image and checks its width, that the ink stays inside its
 * area, and that the swash appears below it. The tests share one header area and one drawing
 * helper, which hands back the right edge that the width and area checks rely on.
 */
#include "Pixels.h"

#include "ui/Palette.h"
#include "ui/Wordmark.h"

#include <gtest/gtest.h>

namespace
{
const juce::Rectangle<float> headerArea (16.0f, 9.0f, 200.0f, 25.0f);

juce::Image drawn (bool withSwash, float& end)
{
    juce::Image image (juce::Image::RGB, 240, 60, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    end = ln::paper::drawWordmark (g, headerArea, juce::Colours::black, withSwash);
    return image;
}

TEST (Wordmark, TwentyFivePixelsTallIsAboutSeventyTwoWide)
{
    float end = 0.0f;
    drawn (false, end);
    EXPECT_NEAR (end - headerArea.getX(), 72.0f, 2.0f);
}

TEST (Wordmark, InksOnlyItsOwnArea)
{
    float end = 0.0f;
    const auto image = drawn (false, end);
    // Rounded outwards, so a partly covered pixel at the edge still counts as inside.
    const auto used = headerArea.withRight (end).getSmallestIntegerContainer();
    EXPECT_TRUE (uitest::shows (image, used, juce::Colours::black, 0));
    EXPECT_TRUE (uitest::untouchedOutside (image, used, juce::Colours::white));
}

TEST (Wordmark, SwashRunsUnderTheNameInSignal)
{
    float end = 0.0f;
    const auto image = drawn (true, end);
    const auto underBaseline = juce::Rectangle<int> (16, 34, 80, 6);
    EXPECT_TRUE (uitest::shows (image, underBaseline, ln::paper::palette().signal, 60));
}
} // namespace
