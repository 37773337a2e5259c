#include "session/SessionCode.h"

namespace ln
{
namespace
{
    // No I, L, O, 0 or 1: they are too easily read as one another.
    constexpr auto alphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
    constexpr int codeLength = 8;
} // namespace

juce::String normaliseSessionCode (const juce::String& typed)
{
    return typed.toUpperCase().retainCharacters (alphabet);
}

bool isSessionCode (const juce::String& normalised)
{
    return normalised.length() == codeLength && normalised.containsOnly (alphabet);
}

juce::String displaySessionCode (const juce::String& code)
{
    return code.substring (0, codeLength / 2) + "-" + code.substring (codeLength / 2);
}
} // namespace ln
