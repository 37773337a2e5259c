#include "devstack/ListenAddress.h"
#include "devstack/relay/Relay.h"

#include <exception>
#include <iostream>
#include <string>

namespace
{
void printUsage()
{
    std::cerr << "usage: lumenook-relay [--host ADDRESS] [--port N]\n"
                 "  serves plain ws on ADDRESS (default 127.0.0.1), port N (default 0: any free port)\n";
}
} // namespace

int main (int argc, char** argv)
{
    devstack::ListenAddress address;
    for (int i = 1; i < argc; ++i)
        if (address.take (argc, argv, i) != devstack::ListenAddress::Option::taken)
            return printUsage(), 2;

    try
    {
        devstack::Relay relay (address.host, address.port);
        std::cout << "listening on " << address.host << ":" << relay.port() << std::endl;
        relay.run();
    }
    catch (const std::exception& e)
    {
        std::cerr << "lumenook-relay: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
