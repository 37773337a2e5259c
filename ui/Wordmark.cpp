/*
 * Draws the name from vector outlines, scaled so that its bounding box fills the requested height.
 * Both functions measure the same cached path, so the width reported beforehand matches what is
 * drawn.
 */
#include "ui/Wordmark.h"

#include "ui/Palette.h"

#include "PaperData.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ln::paper
{
namespace
{
    // Both outlines share the name's units: baseline at y = 0, about 800 units tall.
    struct Outlines
    {
        juce::Path name = juce::Drawable::parseSVGPath (
            juce::String::fromUTF8 (PaperData::wordmark_svgpath, PaperData::wordmark_svgpathSize));
        juce::Path swash = juce::Drawable::parseSVGPath ("M52 160C793 90 1602 70 2389 130");
    };

    const Outlines& outlines()
    {
        // Parsed on the first call and then shared, so repaints don't parse the SVG text again.
        static const Outlines parsed;
        return parsed;
    }
} // namespace

float wordmarkWidth (float height)
{
    const auto bounds = outlines().name.getBounds();
    return bounds.getWidth() * height / bounds.getHeight();
}

float drawWordmark (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool withSwash)
{
    const auto& [name, swash] = outlines();
    const auto bounds = name.getBounds();
    const auto scale = area.getHeight() / bounds.getHeight();
    // The outline's top left corner moves to the origin first; otherwise scaling would multiply
    // its offset too.
    const auto toArea = juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                            .scaled (scale)
                            .translated (area.getX(), area.getY());
    g.setColour (colour);
    g.fillPath (name, toArea);
    if (withSwash)
    {
        g.setColour (palette().signal);
        // The transform moves the path's points but not the pen width, so the width is scaled by
        // hand.
        g.strokePath (swash, { 30.0f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded }, toArea);
    }
    return area.getX() + bounds.getWidth() * scale;
}
} // namespace ln::paper
