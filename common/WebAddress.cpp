#include "common/WebAddress.h"

namespace ln
{
namespace
{
bool isOctet (const juce::String& part)
{
    return part.length() >= 1 && part.length() <= 3 && part.containsOnly ("0123456789") && part.getIntValue() <= 255;
}

bool isLoopbackIpv4 (const juce::String& host)
{
    juce::StringArray parts;
    parts.addTokens (host, ".", {});
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& part : parts)
        if (! isOctet (part))
            return false;
    return true;
}

bool isPortOrNothing (const juce::String& text)
{
    return text.isEmpty() || (text.startsWithChar (':') && text.length() > 1 && text.substring (1).containsOnly ("0123456789"));
}

// The host of an authority that holds a host and maybe a port, "[::1]:8080" giving "[::1]";
// empty for anything else.
juce::String hostOf (const juce::String& authority)
{
    const auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                                     : authority.upToFirstOccurrenceOf (":", false, false);
    return isPortOrNothing (authority.substring (host.length())) ? host : juce::String();
}
} // namespace

bool isLoopbackHost (const juce::String& host)
{
    const auto lower = host.toLowerCase();
    return lower == "localhost" || lower == "::1" || lower == "[::1]" || isLoopbackIpv4 (lower);
}

bool isSecureWebAddress (const juce::String& url)
{
    if (url.startsWithIgnoreCase ("https://"))
        return true;
    if (! url.startsWithIgnoreCase ("http://"))
        return false;

    // Only a "/" ends the host and port here: a query or fragment right after them is refused
    // rather than trusted to be read the same way by every URL parser.
    const auto authority = url.substring (7).upToFirstOccurrenceOf ("/", false, false);
    return isLoopbackHost (hostOf (authority));
}

} // namespace ln
