#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace devstack
{

// Where a local server listens: "--host ADDRESS" (default 127.0.0.1) and "--port N" (default 0:
// any free port) on its command line.
struct ListenAddress
{
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;

    enum class Option { taken, bad, other };

    // Takes the option at argv[i] and its value, moving i onto the value.
    Option take (int argc, char** argv, int& i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp (argv[i], "--host") == 0)
        {
            if (! hasValue)
                return Option::bad;
            host = argv[++i];
            return Option::taken;
        }
        if (std::strcmp (argv[i], "--port") != 0)
            return Option::other;
        if (! hasValue)
            return Option::bad;
        char* end = nullptr;
        const auto number = std::strtol (argv[++i], &end, 10);
        if (*end != 0 || number < 0 || number > 65535)
            return Option::bad;
        port = static_cast<std::uint16_t> (number);
        return Option::taken;
    }
};

} // namespace devstack
