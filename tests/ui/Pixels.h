#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace uitest
{
inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// True when some pixel of `area` is within `tolerance` of `colour` in every channel.
inline bool shows (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 10)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (pixels.getPixelColour (x, y), colour, tolerance))
                return true;
    return false;
}

// Every pixel outside `area` still has the colour the image was cleared to.
inline bool untouchedOutside (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! area.contains (x, y) && pixels.getPixelColour (x, y) != background)
                return false;
    return true;
}

// Paints the component and its children on an opaque background, as its parent would.
inline juce::Image paintOn (juce::Component& component, juce::Colour background)
{
    juce::Image image (juce::Image::RGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}
} // namespace uitest

namespace uitest
{
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace uitest
