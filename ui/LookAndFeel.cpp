#include "ui/LookAndFeel.h"

#include "ui/Palette.h"

namespace ln::paper
{
LookAndFeel::LookAndFeel() { applyColours(); }

void LookAndFeel::applyColours()
{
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
} // namespace ln::paper
