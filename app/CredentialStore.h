#pragma once

#include <juce_core/juce_core.h>

namespace ln
{

// The account token, kept in the desktop's Secret Service (through libsecret).
// When no service answers, the token lives in this object only, for this run:
// it is never written anywhere in the clear.
// Message thread only.
class CredentialStore
{
public:
    CredentialStore() = default;

    juce::String read();
    void store (const juce::String& token);
    void remove();

private:
    juce::String token;
    bool loaded = false;
    bool serviceAnswers = true;

    JUCE_DECLARE_NON_COPYABLE (CredentialStore)
};

} // namespace ln
