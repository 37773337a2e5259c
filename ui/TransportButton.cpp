/*
 * Paints the button in three steps: the look and feel's background, then the bars or the triangle
 * as playShown says, then the label. Changing playShown alone does not repaint.
 */
#include "ui/TransportButton.h"

#include "ui/Faces.h"
#include "ui/Palette.h"

namespace ln
{
void TransportButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (buttonColourId), highlighted, down);
    g.setColour (isEnabled() ? paper::palette().ink : paper::palette().disabled);
    const auto c = (float) getHeight() / 2.0f;
    if (playShown)
    {
        g.fillRect (12.0f, c - 5.0f, 2.6f, 10.0f);
        g.fillRect (18.0f, c - 5.0f, 2.6f, 10.0f);
    }
    else
    {
        juce::Path triangle;
        triangle.addTriangle (12.0f, c - 5.5f, 12.0f, c + 5.5f, 20.5f, c);
        g.fillPath (triangle);
    }
    g.setFont (paper::Faces::get()->sans (12.5f, 1));
    // The label starts at 28, clear of both icons, which end before 21.
    g.drawText (getButtonText(), getLocalBounds().withTrimmedLeft (28), juce::Justification::centredLeft, true);
}
} // namespace ln
