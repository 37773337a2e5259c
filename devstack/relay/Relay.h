#pragma once

#include "devstack/relay/Impairment.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace devstack
{

// A relay for development and tests: rooms keyed by session code, one producer and one artist
// each, with presence, forwarding of binary messages and a control channel for tests.
class Relay
{
public:
    struct UdpOptions
    {
        std::uint16_t port = 0;
        Impairment impairment;
    };

    // Binds at once (port 0: any free port), with a UDP side on the same host when asked; throws
    // when it cannot.
    Relay (const std::string& host, std::uint16_t port, const std::optional<UdpOptions>& udp = std::nullopt);
    ~Relay();

    std::uint16_t port() const;
    std::optional<std::uint16_t> udpPort() const;

    // Serves on the calling thread until the process ends.
    void run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace devstack
