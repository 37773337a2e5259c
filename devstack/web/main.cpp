#include "devstack/web/HttpServer.h"
#include "devstack/web/WebService.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

namespace
{
void printUsage()
{
    std::cerr << "usage: lumenook-web --data DIR [--host ADDRESS] [--port N]\n"
                 "  serves plain http on ADDRESS (default 127.0.0.1), port N (default 0: any free port),\n"
                 "  with the booths, invites and token of DIR/web.json and the beat files of DIR/beats;\n"
                 "  uploaded takes go to DIR/uploads\n";
}
} // namespace

int main (int argc, char** argv)
{
    std::string host = "127.0.0.1";
    std::string dataFolder;
    long port = 0;

    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp (argv[i], "--host") == 0 && hasValue)
        {
            host = argv[++i];
        }
        else if (std::strcmp (argv[i], "--data") == 0 && hasValue)
        {
            dataFolder = argv[++i];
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
    if (dataFolder.empty())
        return printUsage(), 2;

    try
    {
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (dataFolder);
        auto data = devstack::web::WebData::load (folder);
        devstack::web::HttpServer server (host, static_cast<std::uint16_t> (port));
        const auto address = host + ":" + std::to_string (server.port());
        devstack::web::WebService service (std::move (data), "http://" + address);

        std::cout << "listening on " << address << std::endl;
        server.run ([&service] (devstack::web::Request request) { return service.answer (std::move (request)); });
    }
    catch (const std::exception& e)
    {
        std::cerr << "lumenook-web: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
