#pragma once

#include "devstack/web/Http.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace devstack::web
{

// HTTP/1.1 on one thread: keeps connections alive, answers "Expect: 100-continue", turns requests
// it cannot read into 400, 413 or 431, and prints "METHOD PATH STATUS" for each answer (never
// headers, queries or bodies).
class HttpServer
{
public:
    using Answerer = std::function<Response (Request)>;

    // Binds at once (port 0: any free port); throws when it cannot.
    HttpServer (const std::string& host, std::uint16_t port);
    ~HttpServer();

    std::uint16_t port() const;

    // Serves on the calling thread until the process ends.
    void run (Answerer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace devstack::web
