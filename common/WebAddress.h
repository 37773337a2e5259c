#pragma once

// Where private things (the account token, a take, a producer's beat) may travel without TLS:
// nowhere but this machine, where the local stack runs. Pure functions of juce_core.

#include <juce_core/juce_core.h>

namespace ln
{

// "localhost", an IPv4 address in 127.0.0.0/8, or ::1 (bracketed or not), in any letter case.
bool isLoopbackHost (const juce::String& host);

// An address a download or an upload may use: https://, or http:// to a loopback host. A plain
// address that names a user, or holds anything but a host and a port before its path, is refused.
bool isSecureWebAddress (const juce::String& url);

} // namespace ln
