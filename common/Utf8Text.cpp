/*
 * Checks and repairs UTF-8 one sequence at a time. Both public functions walk the bytes with
 * sequenceLength, so text that passes the check is text the repair would leave unchanged.
 * Well-formed input is decoded directly; anything else is first rebuilt in a buffer, and that
 * buffer is decoded.
 */
#include "common/Utf8Text.h"

namespace ln
{

namespace
{
// The length of the well-formed sequence at the start of the bytes, or 0 (a zero byte included).
std::size_t sequenceLength (const juce::uint8* bytes, std::size_t available)
{
    const auto lead = bytes[0];
    if (lead >= 0x01 && lead <= 0x7f)
        return 1;

    std::size_t length = 0;
    juce::uint8 lowest = 0x80, highest = 0xbf;   // the range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms. The narrowed ranges
    // below do the same for E0 and F0, and keep out surrogates: ED A0 80, which would be U+D800,
    // gives 0.
    if (lead >= 0xc2 && lead <= 0xdf)      length = 2;
    else if (lead == 0xe0)                 length = 3, lowest = 0xa0;
    else if (lead == 0xed)                 length = 3, highest = 0x9f;
    else if (lead >= 0xe1 && lead <= 0xef) length = 3;
    else if (lead == 0xf0)                 length = 4, lowest = 0x90;
    else if (lead == 0xf4)                 length = 4, highest = 0x8f;
    else if (lead >= 0xf1 && lead <= 0xf3) length = 4;
    else                                   return 0;

    // The length is compared first, so a sequence cut off by the end of the data is refused before
    // its missing bytes are read.
    if (available < length || bytes[1] < lowest || bytes[1] > highest)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;
    return length;
}
} // namespace

bool isWellFormedUtf8 (const void* bytes, std::size_t size)
{
    const auto* at = static_cast<const juce::uint8*> (bytes);
    for (std::size_t i = 0; i < size;)
    {
        const auto length = sequenceLength (at + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

juce::String utf8Text (const void* bytes, std::size_t size)
{
    const auto* at = static_cast<const char*> (bytes);
    if (isWellFormedUtf8 (at, size))
        return juce::String::fromUTF8 (at, (int) size);

    juce::MemoryOutputStream text (size + 16);
    for (std::size_t i = 0; i < size;)
    {
        const auto length = sequenceLength (reinterpret_cast<const juce::uint8*> (at + i), size - i);
        if (length > 0)
            text.write (at + i, length);
        else
            text.write ("\xef\xbf\xbd", 3);
        // A refused byte is skipped alone: E2 82 41 gives two U+FFFD and then "A".
        i += length > 0 ? length : 1;
    }
    return juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getDataSize());
}

} // namespace ln
