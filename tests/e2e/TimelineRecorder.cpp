// Records one JACK port for a number of seconds into a raw float file laid out by the server's frame
// clock, so a cycle this client missed leaves a silent hole instead of pulling later audio earlier.
// Prints the wall time of the first sample, then the number of xruns the server reported meanwhile:
// a recording with xruns can't be timed. SIGTERM ends the recording early, keeping what it holds.
// Usage: timeline-recorder PORT SECONDS FILE
#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
struct Recorder
{
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* ring = nullptr;
    std::atomic<int> xruns { 0 };
    std::atomic<bool> overflowed { false };
};

struct PeriodHeader
{
    jack_nframes_t frame;
    jack_nframes_t count;
};

int process (jack_nframes_t count, void* arg)
{
    auto& r = *static_cast<Recorder*> (arg);
    const PeriodHeader header { jack_last_frame_time (r.client), count };
    const auto* samples = static_cast<const float*> (jack_port_get_buffer (r.port, count));
    if (jack_ringbuffer_write_space (r.ring) < sizeof header + count * sizeof (float))
    {
        r.overflowed = true;
        return 0;
    }
    jack_ringbuffer_write (r.ring, reinterpret_cast<const char*> (&header), sizeof header);
    jack_ringbuffer_write (r.ring, reinterpret_cast<const char*> (samples), count * sizeof (float));
    return 0;
}

// Frames from `from` to `to` on the server's 32-bit frame clock, which wraps: negative when `to` is earlier.
int64_t framesBetween (jack_nframes_t from, jack_nframes_t to)
{
    return (int64_t) (int32_t) (to - from);
}

// Peeks at the header of the next period; true when the whole period is in the ring.
bool nextPeriodReady (jack_ringbuffer_t* ring, PeriodHeader& header)
{
    if (jack_ringbuffer_read_space (ring) < sizeof header)
        return false;
    jack_ringbuffer_peek (ring, reinterpret_cast<char*> (&header), sizeof header);
    return jack_ringbuffer_read_space (ring) >= sizeof header + header.count * sizeof (float);
}

int xrun (void* arg)
{
    ++static_cast<Recorder*> (arg)->xruns;
    return 0;
}

volatile std::sig_atomic_t stopAsked = 0;
void askToStop (int) { stopAsked = 1; }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: timeline-recorder PORT SECONDS FILE\n");
        return 2;
    }
    Recorder r;
    r.client = jack_client_open ("timeline-recorder", JackNoStartServer, nullptr);
    if (r.client == nullptr)
    {
        std::fprintf (stderr, "timeline-recorder: no JACK server\n");
        return 1;
    }
    r.port = jack_port_register (r.client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    r.ring = jack_ringbuffer_create (1 << 24);
    jack_ringbuffer_mlock (r.ring);   // no page faults in the process callback
    jack_set_process_callback (r.client, process, &r);
    jack_set_xrun_callback (r.client, xrun, &r);
    if (jack_activate (r.client) != 0 || jack_connect (r.client, argv[1], jack_port_name (r.port)) != 0)
    {
        std::fprintf (stderr, "timeline-recorder: cannot connect %s\n", argv[1]);
        return 1;
    }

    const auto rate = jack_get_sample_rate (r.client);
    auto wanted = (size_t) (std::atof (argv[2]) * rate);
    std::signal (SIGTERM, askToStop);
    std::vector<float> timeline;
    bool started = false;
    jack_nframes_t first = 0;
    while (timeline.size() < wanted)
    {
        if (stopAsked)
        {
            wanted = timeline.size();
            break;
        }
        PeriodHeader header;
        if (! nextPeriodReady (r.ring, header))
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            continue;
        }
        jack_ringbuffer_read_advance (r.ring, sizeof header);
        if (! started)
        {
            // Wall time of the first recorded sample, less the time it waited in the ring. The frame
            // time of now is interpolated from the server's smoothed cycle clock, which runs behind a
            // cycle that started late (a loaded machine), so it can be earlier than the period's own
            // frame: such a wait counts as none.
            const auto waitedFrames = std::max<int64_t> (0, framesBetween (header.frame, jack_frame_time (r.client)));
            const auto waited = (double) waitedFrames / rate;
            std::printf ("first sample at unix_ms %.0f\n", (double) std::chrono::duration_cast<std::chrono::milliseconds> (
                                                          std::chrono::system_clock::now().time_since_epoch()).count()
                                                          - waited * 1000.0);
            first = header.frame, started = true;
        }
        const auto since = framesBetween (first, header.frame);
        if (since < 0)
        {
            std::fprintf (stderr, "timeline-recorder: the server's frame clock went back by %lld frames\n", (long long) -since);
            return 1;
        }
        const auto at = (size_t) since;
        if (timeline.size() < at + header.count)
            timeline.resize (at + header.count, 0.0f);
        jack_ringbuffer_read (r.ring, reinterpret_cast<char*> (timeline.data() + at), header.count * sizeof (float));
    }
    jack_deactivate (r.client);
    jack_client_close (r.client);

    FILE* out = std::fopen (argv[3], "wb");
    if (out == nullptr || std::fwrite (timeline.data(), sizeof (float), wanted, out) != wanted)
        return 1;
    std::fclose (out);
    std::printf ("xruns %d\n", r.xruns.load() + (r.overflowed ? 1 : 0));
    return 0;
}
