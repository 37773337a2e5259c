#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

namespace ln::paper
{
// The eight typefaces compiled into the program, shared by every view and LookAndFeel.
class Faces
{
public:
    // The one shared object; made again only after every holder has let go of it.
    static std::shared_ptr<const Faces> get();

    Faces();

    // Heights are JUCE font heights, not point sizes.
    juce::Font sans (float height, int weight) const;   // weight 0 Regular, 1 Medium, 2 SemiBold, 3 Bold
    juce::Font mono (float height, int weight) const;   // weight 0 Regular, 1 Medium, 2 and above SemiBold
    juce::Font script (float height) const;

    juce::Typeface::Ptr sansTypeface (int weight) const;

    // The style of small captions: upper case in mono Medium 10.5, spaced out a little.
    juce::Font labelFont() const;
    static juce::String labelText (const juce::String& text);
    float labelWidth (const juce::String& text) const;
    void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                    juce::Justification justification) const;

private:
    std::array<juce::Typeface::Ptr, 4> sansFaces;
    std::array<juce::Typeface::Ptr, 3> monoFaces;
    juce::Typeface::Ptr scriptFace;
};
} // namespace ln::paper
