// A JACK client that claps along to the clicks it hears on "in", on "out": it finds the beat from the
// first two clicks and then claps on each following click, OFFSET samples off the click (negative:
// early) as the program records it. The loop back into the program takes one period, so the clapper
// claps that much sooner. A click is a sine burst that starts from zero, so it began one sample before
// it was first heard; a clap is a short recorded noise burst whose first sample is its loudest.
// Usage: jack-clapper NAME OFFSET   (prints "ready" once its ports are live; ends on SIGTERM)

#include "tests/support/JackProgram.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr float heardLevel = 0.01f;
constexpr double deafSeconds = 0.1;   // after a click, longer than the click, shorter than the gap to the next

struct Clapper
{
    jack_client_t* client = nullptr;
    jack_port_t* input = nullptr;
    jack_port_t* output = nullptr;
    int32_t offset = 0;
    std::vector<float> clap;
    jack_nframes_t deafFrames = 0;

    // Audio thread only.
    int onsets = 0;
    jack_nframes_t lastOnset = 0, interval = 0;
    // A late clap may still be due when the next is planned, on hearing the click it answers.
    struct Planned
    {
        bool due = false;
        jack_nframes_t at = 0;
    };
    Planned claps[2];
};

std::vector<float> recordedClap (jack_nframes_t rate)
{
    std::vector<float> burst ((size_t) (rate * 0.01));
    uint32_t noise = 12345;
    for (size_t i = 0; i < burst.size(); ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const auto white = (float) (noise >> 8) / (float) (1u << 24) * 2.0f - 1.0f;
        burst[i] = 0.8f * white * std::exp (-(float) i / (float) burst.size() * 4.0f);
    }
    burst[0] = 0.9f;
    return burst;
}

// The frames from `from` to `to` on the server's wrapping 32-bit clock.
int32_t framesBetween (jack_nframes_t from, jack_nframes_t to) { return (int32_t) (to - from); }

void onsetFound (Clapper& c, jack_nframes_t onset)
{
    if (c.onsets > 0)
        c.interval = onset - c.lastOnset;
    c.lastOnset = onset;
    if (++c.onsets < 2)
        return;
    auto& next = c.claps[c.onsets % 2];
    next.at = onset + c.interval + (jack_nframes_t) c.offset - jack_get_buffer_size (c.client);
    next.due = true;
}

void hear (Clapper& c, float sample, jack_nframes_t frame)
{
    const bool listening = c.onsets == 0 || framesBetween (c.lastOnset, frame) > (int32_t) c.deafFrames;
    if (listening && std::abs (sample) >= heardLevel)
        onsetFound (c, frame - 1);
}

float clapSample (const Clapper& c, jack_nframes_t frame)
{
    float sample = 0.0f;
    for (const auto& planned : c.claps)
    {
        const auto into = framesBetween (planned.at, frame);
        if (planned.due && into >= 0 && (size_t) into < c.clap.size())
            sample += c.clap[(size_t) into];
    }
    return sample;
}

int process (jack_nframes_t count, void* arg)
{
    auto& c = *static_cast<Clapper*> (arg);
    const auto* in = static_cast<const float*> (jack_port_get_buffer (c.input, count));
    auto* out = static_cast<float*> (jack_port_get_buffer (c.output, count));
    const auto start = jack_last_frame_time (c.client);
    for (jack_nframes_t i = 0; i < count; ++i)
    {
        out[i] = clapSample (c, start + i);
        hear (c, in[i], start + i);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    long offset = 0;
    if (argc != 3 || ! lntest::jack::parseWhole (argv[2], -20000, 20000, offset))
    {
        std::fprintf (stderr, "usage: jack-clapper NAME OFFSET (samples, -20000 to 20000)\n");
        return 2;
    }
    auto* client = lntest::jack::openClient (argv[1]);
    if (client == nullptr)
        return 1;

    Clapper clapper;
    clapper.client = client;
    clapper.offset = (int32_t) offset;
    clapper.clap = recordedClap (jack_get_sample_rate (client));
    clapper.deafFrames = (jack_nframes_t) (jack_get_sample_rate (client) * deafSeconds);
    clapper.input = lntest::jack::audioPort (client, "in", true);
    clapper.output = lntest::jack::audioPort (client, "out", false);
    if (clapper.input == nullptr || clapper.output == nullptr)
        return 1;
    jack_set_process_callback (client, process, &clapper);
    return lntest::jack::runUntilEnded (client);
}
