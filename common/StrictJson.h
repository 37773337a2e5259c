#pragma once

// JSON from outside the program (the relay, the web service, files in the takes folder), read
// strictly and within bounds, so that no answer or file can exhaust the stack, overflow a number
// or claim unbounded memory. Pure functions of juce_core.

#include <juce_core/juce_core.h>

#include <cstddef>

namespace ln
{

constexpr std::size_t mostJsonBytes = 1 << 20;
constexpr int deepestJsonNesting = 32;

// The JSON value the text holds; void when the text is longer than mostJsonBytes, is not strict
// JSON (RFC 8259) with an object or array at the top, is not valid UTF-8, nests deeper than
// deepestJsonNesting, or holds a number with more than 18 significant integer digits or 3
// exponent digits, or beyond a double's range (1e308).
juce::var readJson (const void* utf8, std::size_t size);
juce::var readJson (const juce::MemoryBlock& utf8);
juce::var readJson (const juce::String& text);

// JSON as the program writes it: on one line (the network) or several with CR LF line ends (files),
// numbers with at most 15 decimal places, and what it writes it reads back.
juce::String jsonText (const juce::var& value, bool oneLine);

// Values as the program reads them: of any other type, or out of range, they read as "", false or 0.
juce::String jsonString (const juce::var& value);
bool jsonBool (const juce::var& value);
int jsonInt (const juce::var& value);   // clamped to int's range
double jsonDouble (const juce::var& value);   // a number only: JUCE reads a string's digits unchecked

} // namespace ln
