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
    std::cerr << "usage: lumenook-relay [--host ADDRESS] [--port N]\n"
                 "  serves plain ws on ADDRESS (default 127.0.0.1), port N (default 0: any free port)\n";
}
} // namespace

int main (int argc, char** argv)
{
    std::string host = "127.0.0.1";
    long port = 0;

    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp (argv[i], "--host") == 0 && hasValue)
        {
            host = argv[++i];
        }
        else if (std::strcmp (argv[i], "--port") == 0 && hasValue)
        {
            char* end = nullptr;
            port = std::strtol (argv[++i], &end, 10);
            if (*end != 0 || port < 0 || port > 65535)
                return printUsage(), 2;
        }
        else
        {
            return printUsage(), 2;
        }
    }

    try
    {
        devstack::Relay relay (host, static_cast<std::uint16_t> (port));
        std::cout << "listening on " << host << ":" << relay.port() << std::endl;
        relay.run();
    }
    catch (const std::exception& e)
    {
        std::cerr << "lumenook-relay: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
