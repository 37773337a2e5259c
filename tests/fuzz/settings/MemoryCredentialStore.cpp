// The credential store for fuzzing: the token stays in memory, so that no input reaches a desktop service.

#include "app/CredentialStore.h"

namespace ln
{
juce::String CredentialStore::read() { return token; }
void CredentialStore::store (const juce::String& newToken) { token = newToken; }
void CredentialStore::remove() { token.clear(); }
} // namespace ln
