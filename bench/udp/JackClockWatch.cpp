// Watches the JACK server's cycles for the frames it skips. A server that falls behind (a loaded
// machine; the dummy driver) moves its frame clock on past cycles it never ran, and no client
// processes those frames: a program playing a buffered stream then plays it that much later, for
// good. Prints "unix_ms T skipped_frames S" each time the total S grows, so a delay measured at the
// output can be told apart from what the machine added.
// Usage: jack-clock-watch SECONDS
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
struct Watch
{
    jack_client_t* client = nullptr;
    std::atomic<long long> skipped { 0 };
    jack_nframes_t expected = 0;
    bool started = false;
};

int process (jack_nframes_t count, void* arg)
{
    auto& w = *static_cast<Watch*> (arg);
    const auto frame = jack_last_frame_time (w.client);
    if (w.started)
    {
        const auto ahead = (int32_t) (frame - w.expected);
        if (ahead > 0)
            w.skipped += ahead;
    }
    w.expected = frame + count;
    w.started = true;
    return 0;
}

long long unixMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return std::fprintf (stderr, "usage: jack-clock-watch SECONDS\n"), 2;
    Watch w;
    w.client = jack_client_open ("clock-watch", JackNoStartServer, nullptr);
    if (w.client == nullptr)
        return std::fprintf (stderr, "jack-clock-watch: no JACK server\n"), 1;
    jack_set_process_callback (w.client, process, &w);
    if (jack_activate (w.client) != 0)
        return std::fprintf (stderr, "jack-clock-watch: cannot activate\n"), 1;
    std::printf ("unix_ms %lld skipped_frames 0\n", unixMs());
    std::fflush (stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (std::atof (argv[1]));
    long long reported = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        if (const auto now = w.skipped.load(); now != reported)
        {
            std::printf ("unix_ms %lld skipped_frames %lld\n", unixMs(), now);
            std::fflush (stdout);
            reported = now;
        }
    }
    jack_client_close (w.client);
    return 0;
}
