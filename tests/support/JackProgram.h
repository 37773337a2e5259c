#pragma once

// What the tests' small JACK clients share: opening a client on the test's private server (never
// starting one), and running until the test ends them.

#include <jack/jack.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace lntest::jack
{

inline jack_client_t* openClient (const char* name)
{
    jack_status_t status {};
    auto* client = jack_client_open (name, jack_options_t (JackNoStartServer | JackUseExactName), &status);
    if (client == nullptr)
        std::fprintf (stderr, "%s: no JACK server, or the name is taken (status 0x%x)\n", name, (unsigned) status);
    return client;
}

inline jack_port_t* audioPort (jack_client_t* client, const char* name, bool isInput)
{
    return jack_port_register (client, name, JACK_DEFAULT_AUDIO_TYPE, isInput ? JackPortIsInput : JackPortIsOutput, 0);
}

// Activates the client, says "ready" on stdout for whoever waits for it, and runs until SIGTERM or
// SIGINT, or until the server goes away.
inline int runUntilEnded (jack_client_t* client)
{
    static volatile std::sig_atomic_t ended = 0;
    std::signal (SIGTERM, [] (int) { ended = 1; });
    std::signal (SIGINT, [] (int) { ended = 1; });
    jack_on_shutdown (client, [] (void*) { ended = 1; }, nullptr);
    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "%s: could not activate\n", jack_get_client_name (client));
        return 1;
    }
    std::printf ("ready\n");
    std::fflush (stdout);
    while (! ended)
        usleep (20000);
    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}

// A whole number from the command line within [least, most], or false.
inline bool parseWhole (const char* text, long least, long most, long& value)
{
    char* end = nullptr;
    value = std::strtol (text, &end, 10);
    return end != text && *end == '\0' && value >= least && value <= most;
}

} // namespace lntest::jack
