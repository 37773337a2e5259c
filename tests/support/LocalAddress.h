#pragma once

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace lntest
{

// An IPv4 address of this machine that is not a loopback address, as text; empty when it has none.
// A server listening on every address is reached through it like a host elsewhere would be.
inline juce::String nonLoopbackAddress()
{
    ifaddrs* addresses = nullptr;
    if (getifaddrs (&addresses) != 0)
        return {};

    juce::String found;
    for (auto* a = addresses; a != nullptr && found.isEmpty(); a = a->ifa_next)
    {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        const auto ip = reinterpret_cast<const sockaddr_in*> (a->ifa_addr)->sin_addr;
        char text[INET_ADDRSTRLEN] = {};
        if ((ntohl (ip.s_addr) >> 24) != 127 && inet_ntop (AF_INET, &ip, text, sizeof (text)) != nullptr)
            found = text;
    }
    freeifaddrs (addresses);
    return found;
}

} // namespace lntest
