/*
 * Reads the command line, loads the data folder, opens the port and then answers requests until
 * the server's run returns. Bad arguments exit with 2, an exception during start or service with
 * 1.
 */
#include "devstack/ListenAddress.h"
#include "devstack/web/HttpServer.h"
#include "devstack/web/WebService.h"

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
    devstack::ListenAddress listen;
    std::string dataFolder;
    for (int i = 1; i < argc; ++i)
    {
        const auto option = listen.take (argc, argv, i);
        // A "--data" without a value after it fails this test and ends in the usage text.
        if (option == devstack::ListenAddress::Option::other && std::strcmp (argv[i], "--data") == 0 && i + 1 < argc)
            dataFolder = argv[++i];
        else if (option != devstack::ListenAddress::Option::taken)
            return printUsage(), 2;
    }
    if (dataFolder.empty())
        return printUsage(), 2;

    try
    {
        // A relative folder counts from the working directory; an absolute one is kept.
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (dataFolder);
        auto data = devstack::web::WebData::load (folder);
        devstack::web::HttpServer server (listen.host, listen.port);
        // The server has to exist before the service: with port 0 the real number is known only
        // now, and the service builds its addresses from it.
        const auto address = listen.host + ":" + std::to_string (server.port());
        devstack::web::WebService service (std::move (data), "http://" + address);

        // endl flushes, so a process reading the output gets the address before run blocks.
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
