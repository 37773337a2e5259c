#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace devstack
{

// A relay for development and tests: rooms keyed by session code, one producer and one artist
// each, with presence, forwarding of binary messages and a control channel for tests.
class Relay
{
public:
    // Binds at once (port 0: any free port); throws when it cannot.
    Relay (const std::string& host, std::uint16_t port);
    ~Relay();

    std::uint16_t port() const;

    // Serves on the calling thread until the process ends.
    void run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace devstack
