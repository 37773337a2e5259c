/*
 * Keeps the one current palette and hands it out by const reference. setDark() copies one of two
 * constant sets over it, so references already taken show the new colours; repainting is left to
 * the caller.
 */
#include "ui/Palette.h"

namespace ln::paper
{
namespace
{
    // Values are matched to Palette's fields by position, so reordering the fields means
    // reordering both sets.
    const Palette lightPalette { juce::Colour (0xfff7f7f4), juce::Colour (0xff111111), juce::Colour (0xff5a5a55),
                                 juce::Colour (0xff8a8a84), juce::Colour (0xffd9d9d2), juce::Colour (0xffe4e4de),
                                 juce::Colour (0xffff4f00), juce::Colour (0xffa3a39c), juce::Colour (0xff3a3a36),
                                 juce::Colour (0xff111111) };

    const Palette darkPalette { juce::Colour (0xff141413), juce::Colour (0xffedede8), juce::Colour (0xffa3a39b),
                                juce::Colour (0xff7a7a72), juce::Colour (0xff33332f), juce::Colour (0xff292926),
                                juce::Colour (0xffff4f00), juce::Colour (0xff5c5c56), juce::Colour (0xffc6c6be),
                                juce::Colour (0xff111111) };

    // Must stay below lightPalette, since globals in a file are initialised in order.
    Palette current = lightPalette;
    bool dark = false;
} // namespace

const Palette& palette() { return current; }
bool isDark() { return dark; }

void setDark (bool shouldBeDark)
{
    dark = shouldBeDark;
    current = shouldBeDark ? darkPalette : lightPalette;
}
} // namespace ln::paper
