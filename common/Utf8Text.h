#pragma once

// Text from outside the program, made safe to hold in a juce::String. JUCE measures a string by
// decoding it and copies it byte by byte, and its own check lets through what it decodes
// differently (five-byte and overlong sequences among them), so such bytes in a string can make a
// copy of it write past its end.

#include <juce_core/juce_core.h>

#include <cstddef>

namespace ln
{

// True when the bytes are well-formed UTF-8 (RFC 3629: shortest form, no surrogates, nothing above
// U+10FFFF) and hold no zero byte.
bool isWellFormedUtf8 (const void* bytes, std::size_t size);

// The text the bytes hold; a byte that does not start a well-formed sequence becomes U+FFFD.
juce::String utf8Text (const void* bytes, std::size_t size);

} // namespace ln
