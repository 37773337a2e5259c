/*
 * Starts a relay from the command line and serves on the main thread. Arguments go first to
 * ListenAddress, and those it does not claim go to takeUdpOption; without a UDP option, the relay
 * is asked for no UDP side. The exit code is 2 for a bad command line and 1 when the relay throws.
 */
#include "devstack/ListenAddress.h"
#include "devstack/relay/Relay.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

namespace
{
void printUsage()
{
    std::cerr << "usage: lumenook-relay [--host ADDRESS] [--port N] [--udp] [--udp-port N] [--impair HOW]\n"
                 "  serves plain ws on ADDRESS (default 127.0.0.1), port N (default 0: any free port);\n"
                 "  --udp adds the UDP side on the same address (--udp-port, default any free port);\n"
                 "  --impair loss=P,burst=P,burst_ms=MS,delay=MS,jitter=MS,reorder=P,reorder_ms=MS,seed=N\n"
                 "  spoils the UDP packets it sends, the same way on every run with the same seed\n";
}

// False means an unknown option, a missing value or a bad one. value_or keeps what earlier options
// set, so the order is free, and --udp-port or --impair alone also turns UDP on.
bool takeUdpOption (int argc, char** argv, int& i, std::optional<devstack::Relay::UdpOptions>& udp)
{
    const bool hasValue = i + 1 < argc;
    if (std::strcmp (argv[i], "--udp") == 0)
    {
        udp = udp.value_or (devstack::Relay::UdpOptions {});
        return true;
    }
    if (std::strcmp (argv[i], "--udp-port") == 0 && hasValue)
    {
        char* end = nullptr;
        const auto number = std::strtol (argv[++i], &end, 10);
        udp = udp.value_or (devstack::Relay::UdpOptions {});
        // A number out of range is cut here, 70000 to 4464, but the check below then returns false
        // and main stops before using it.
        udp->port = static_cast<std::uint16_t> (number);
        return *end == 0 && number >= 0 && number <= 65535;
    }
    if (std::strcmp (argv[i], "--impair") == 0 && hasValue)
    {
        const auto impairment = devstack::Impairment::parse (argv[++i]);
        udp = udp.value_or (devstack::Relay::UdpOptions {});
        udp->impairment = impairment.value_or (devstack::Impairment {});
        return impairment.has_value();
    }
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    devstack::ListenAddress address;
    std::optional<devstack::Relay::UdpOptions> udp;
    for (int i = 1; i < argc; ++i)
    {
        const auto option = address.take (argc, argv, i);
        if (option == devstack::ListenAddress::Option::bad
            || (option == devstack::ListenAddress::Option::other && ! takeUdpOption (argc, argv, i, udp)))
            return printUsage(), 2;
    }

    try
    {
        devstack::Relay relay (address.host, address.port, udp);
        // Prints the port the relay reports, since the one asked for may be 0; endl flushes the
        // line before run blocks.
        std::cout << "listening on " << address.host << ":" << relay.port() << std::endl;
        if (const auto udpPort = relay.udpPort())
            std::cout << "udp on " << address.host << ":" << *udpPort << std::endl;
        relay.run();
    }
    catch (const std::exception& e)
    {
        std::cerr << "lumenook-relay: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
