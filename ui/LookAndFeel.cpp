/*
 * Gives JUCE's widgets a flat paper-and-ink look. Each button carries a variant in its component
 * properties, written by setVariant() and read by variantOf(), and the drawing methods turn it
 * into colours and fonts through styleOf() and getTextButtonFont(). Those methods read palette()
 * at each paint, while applyColours() copies the palette into JUCE's colour ids. A palette change
 * therefore needs applyColours() again as well as a repaint.
 */
#include "ui/LookAndFeel.h"

#include "ui/Palette.h"

namespace ln::paper
{
namespace
{
    const juce::Identifier& variantProperty()
    {
        // Built once on first use, which avoids looking the name up again each time a button is
        // painted.
        static const juce::Identifier name ("paperVariant");
        return name;
    }

    struct ButtonStyle
    {
        juce::Colour fill, outline, text;
    };

    // The colours of an enabled button at rest; hovering, pressing and disabling are worked out by
    // the callers. A transparent fill means the page shows through, and fillWhen() and
    // drawButtonBackground() treat it differently from a solid one.
    ButtonStyle styleOf (const juce::Button& button)
    {
        const auto& p = palette();
        const auto none = juce::Colours::transparentBlack;
        switch (variantOf (button))
        {
            case ButtonVariant::solid:    return { p.ink, p.ink, p.paper };
            case ButtonVariant::accent:   return { p.signal, p.pitch, p.pitch };
            case ButtonVariant::black:    return { p.pitch, p.pitch, p.signal };
            case ButtonVariant::onDark:   return { none, p.paper, p.paper };
            case ButtonVariant::toggle:   return button.getToggleState() ? ButtonStyle { p.ink, p.ink, p.paper }
                                                                   : ButtonStyle { none, p.ink, p.ink };
            case ButtonVariant::link:     return { none, none, p.ink };
            case ButtonVariant::onAccent: return { none, p.pitch, p.pitch };
            default:                return { none, p.ink, p.ink };
        }
    }

    juce::Colour textColourOf (const juce::Button& button)
    {
        // Disabled comes first, so it also overrides a colour set on a link.
        if (! button.isEnabled())
            return palette().disabled;
        // Only links honour a text colour set on the button itself; the other variants take theirs
        // from styleOf().
        if (variantOf (button) == ButtonVariant::link && button.isColourSpecified (juce::TextButton::textColourOffId))
            return button.findColour (juce::TextButton::textColourOffId);
        return styleOf (button).text;
    }

    // Transparent fills take a veil of ink, solid ones shift their own shade.
    juce::Colour fillWhen (juce::Colour fill, bool down, bool highlighted)
    {
        // Pressed is tested before highlighted because a button held down usually has the mouse
        // over it too, and the stronger shade should win.
        const auto& ink = palette().ink;
        if (down)
            return fill.isTransparent() ? ink.withAlpha (0.12f) : fill.darker (0.15f);
        if (highlighted)
            return fill.isTransparent() ? ink.withAlpha (0.05f) : fill.brighter (0.08f);
        return fill;
    }

    // Relies on the font and colour that drawButtonText() has already set on g; the underline
    // takes the same colour and measures the text in that font.
    void drawLinkText (juce::Graphics& g, juce::TextButton& button)
    {
        const auto text = button.getButtonText().toUpperCase();
        g.drawText (text, button.getLocalBounds(), juce::Justification::centredLeft, false);
        // The line is as long as the text but stops at the button's edge. It lies 7 px under the
        // middle, at y = 25 in a button 36 px high.
        const auto underlineWidth = juce::jmin (g.getCurrentFont().getStringWidthFloat (text), (float) button.getWidth());
        g.fillRect (juce::Rectangle<float> (0.0f, (float) (button.getHeight() / 2 + 7), underlineWidth, 1.0f));
    }

    // The offsets are meant for the 14 px box of drawToggleButton() and don't scale with another
    // size.
    juce::Path tickIn (juce::Rectangle<float> box)
    {
        juce::Path tick;
        tick.startNewSubPath (box.getX() + 3.0f, box.getY() + 7.0f);
        tick.lineTo (box.getX() + 6.0f, box.getY() + 10.5f);
        tick.lineTo (box.getX() + 11.0f, box.getY() + 3.5f);
        return tick;
    }
} // namespace

void setVariant (juce::Button& button, ButtonVariant variant)
{
    // Setting a property doesn't repaint, so a button already on screen needs a repaint to show
    // its new variant.
    button.getProperties().set (variantProperty(), (int) variant);
}

ButtonVariant variantOf (const juce::Component& component)
{
    // A component that was never given a variant reads as 0. A value outside the range, such as
    // -1, falls back to plain. The upper bound is onAccent, so an enumerator added after it would
    // read as plain until this line is changed.
    const int variant = component.getProperties().getWithDefault (variantProperty(), 0);
    return juce::isPositiveAndNotGreaterThan (variant, (int) ButtonVariant::onAccent) ? (ButtonVariant) variant
                                                                                    : ButtonVariant::plain;
}

LookAndFeel::LookAndFeel (std::shared_ptr<const Faces> sharedFaces) : faces (std::move (sharedFaces))
{
    applyColours();
    // Uses the member, since the parameter has been moved from by now.
    setDefaultSansSerifTypeface (faces->sansTypeface (0));
}

void LookAndFeel::applyColours()
{
    // These ids serve the parts that JUCE still draws itself, such as popup menus, text and
    // carets. The text editor's background is transparent to match the empty
    // fillTextEditorBackground() below.
    const auto& p = palette();
    const std::pair<int, juce::Colour> colours[] = {
        { juce::ResizableWindow::backgroundColourId, p.paper },
        { juce::DocumentWindow::textColourId, p.ink },
        { juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack },
        { juce::TextEditor::textColourId, p.ink },
        { juce::TextEditor::highlightColourId, p.signal.withAlpha (0.35f) },
        { juce::TextEditor::highlightedTextColourId, p.ink },
        { juce::TextEditor::outlineColourId, p.ink },
        { juce::TextEditor::focusedOutlineColourId, p.ink },
        { juce::CaretComponent::caretColourId, p.ink },
        { juce::Label::textColourId, p.ink },
        { juce::ComboBox::backgroundColourId, p.paper },
        { juce::ComboBox::textColourId, p.ink },
        { juce::ComboBox::outlineColourId, p.ink },
        { juce::ComboBox::arrowColourId, p.ink },
        { juce::PopupMenu::backgroundColourId, p.paper },
        { juce::PopupMenu::textColourId, p.ink },
        { juce::PopupMenu::highlightedBackgroundColourId, p.ink },
        { juce::PopupMenu::highlightedTextColourId, p.paper },
        { juce::ListBox::backgroundColourId, p.paper },
        { juce::ListBox::textColourId, p.ink },
        { juce::ToggleButton::textColourId, p.ink },
        { juce::ToggleButton::tickColourId, p.paper },
        { juce::TooltipWindow::backgroundColourId, p.ink },
        { juce::TooltipWindow::textColourId, p.paper },
        { juce::TooltipWindow::outlineColourId, p.ink },
        { juce::Slider::thumbColourId, p.paper },
        { juce::Slider::trackColourId, p.ink },
        { juce::Slider::backgroundColourId, p.rule },
    };
    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    // A link has no box at all, and so no change of shade when hovered or pressed.
    if (variantOf (button) == ButtonVariant::link)
        return;
    const auto style = styleOf (button);
    const auto enabled = button.isEnabled();
    // Disabled buttons ignore hovering and pressing. A solid one turns to the rule colour, while a
    // transparent one stays transparent and shows its state by outline and text alone.
    const auto fill = enabled ? fillWhen (style.fill, down, highlighted)
                              : (style.fill.isTransparent() ? style.fill : palette().rule);
    const auto outline = enabled ? style.outline : palette().disabled.withAlpha (0.6f);
    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (fill);
    g.fillRect (bounds);
    g.setColour (outline);
    g.drawRect (bounds, 1.0f);
}

// The button's height is ignored: sizes are fixed for each variant, so taller buttons don't get
// larger text.
juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    switch (variantOf (button))
    {
        case ButtonVariant::toggle: return faces->mono (10.0f, 2).withExtraKerningFactor (0.05f);
        case ButtonVariant::link:   return faces->mono (11.0f, 1).withExtraKerningFactor (0.06f);
        default:              return faces->sans (12.5f, 1);
    }
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Font and colour must be set before the branch, because drawLinkText() depends on both.
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (textColourOf (button));
    if (variantOf (button) == ButtonVariant::link)
        drawLinkText (g, button);
    else
        g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (6, 0), juce::Justification::centred, 1);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The box is centred in the whole button and the button's text isn't drawn, so a caption has
    // to come from somewhere else.
    const auto box = juce::Rectangle<float> (14.0f, 14.0f).withCentre (button.getLocalBounds().toFloat().getCentre());
    g.setColour (button.isEnabled() ? palette().ink : palette().disabled);
    if (! button.getToggleState())
    {
        g.drawRect (box, 1.2f);
        return;
    }
    g.fillRect (box);
    g.setColour (palette().paper);
    g.strokePath (tickIn (box), juce::PathStrokeType (1.8f));
}

// Left empty so that whatever is painted behind the editor shows through.
void LookAndFeel::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child of the editor. The outline is reduced to a
    // single line along the bottom, which changes colour with the focus.
    g.setColour (editor.hasKeyboardFocus (true) ? palette().signal : palette().ink);
    g.fillRect (0, height - 1, width, 1);
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    // Only horizontal sliders have the paper look; the others keep JUCE's own drawing with the
    // colours from applyColours().
    if (! slider.isHorizontal())
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }
    const auto centreY = (float) y + (float) height * 0.5f;
    const auto colour = slider.isEnabled() ? palette().ink : palette().disabled;
    g.setColour (colour);
    // The track spans the full width of the component, not just the x and width passed in, which
    // JUCE has already narrowed by the thumb radius.
    g.fillRect (juce::Rectangle<float> (0.0f, centreY - 1.0f, (float) slider.getWidth(), 2.0f));

    // Covers the track with paper before the outline is drawn, so the line doesn't run through the
    // thumb.
    const auto thumb = juce::Rectangle<float> (10.0f, 14.0f).withCentre ({ sliderPos, centreY });
    g.setColour (palette().paper);
    g.fillRect (thumb);
    g.setColour (colour);
    g.drawRect (thumb, 1.0f);
}

// Half of the 10 px thumb drawn above. JUCE insets the slider's travel by this radius, which keeps
// the thumb inside at both ends, so the two must change together.
int LookAndFeel::getSliderThumbRadius (juce::Slider&) { return 5; }

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    const auto textWidth = (int) std::ceil (faces->labelWidth (tipText));
    // Width and height are capped to the parent first, so the ranges given to jlimit below can't
    // turn upside down.
    const auto width = juce::jmin (textWidth + 18, parentArea.getWidth());
    const auto height = juce::jmin (24, parentArea.getHeight());
    // Centred under the pointer, then pushed back inside. With a parent from 0 to 800 and a tip
    // 100 wide, a pointer at 790 would give 740, which is limited to 700.
    const auto x = juce::jlimit (parentArea.getX(), parentArea.getRight() - width, screenPos.x - width / 2);
    const auto y = juce::jlimit (parentArea.getY(), parentArea.getBottom() - height, screenPos.y + 18);
    return { x, y, width, height };
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (palette().ink);
    g.setColour (palette().paper);
    g.setFont (faces->mono (10.5f, 1));
    // The inset uses 16 of the 18 px that getTooltipBounds() adds to the text's width. Text that
    // still doesn't fit, as when the parent capped the width, ends in an ellipsis.
    g.drawText (text.toUpperCase(), juce::Rectangle<int> (width, height).reduced (8, 0), juce::Justification::centredLeft,
                true);
}

// The path comes from JUCE and already includes the arrow, so filling and then outlining it draws
// box and arrow as one shape.
void LookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    g.setColour (palette().paper);
    g.fillPath (path);
    g.setColour (palette().ink);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}
} // namespace ln::paper
