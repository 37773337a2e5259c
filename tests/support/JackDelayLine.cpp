// A JACK client that passes its input "in" to its output "out" exactly SAMPLES samples later, for a
// loop whose round trip is not a whole number of periods. It reports no latency of its own on its
// ports, as an outboard box in the loop wouldn't: only a measurement can find it.
// Usage: jack-delay-line NAME SAMPLES   (prints "ready" once its ports are live; ends on SIGTERM)

#include "tests/support/JackProgram.h"

#include <vector>

namespace
{
constexpr long mostSamples = 10 * 48000;

struct DelayLine
{
    jack_port_t* input = nullptr;
    jack_port_t* output = nullptr;
    std::vector<float> ring;   // sized once: the delay plus the largest period
    size_t writeAt = 0;
    size_t delay = 0;
};

int process (jack_nframes_t count, void* arg)
{
    auto& line = *static_cast<DelayLine*> (arg);
    const auto* in = static_cast<const float*> (jack_port_get_buffer (line.input, count));
    auto* out = static_cast<float*> (jack_port_get_buffer (line.output, count));
    const auto size = line.ring.size();
    for (jack_nframes_t i = 0; i < count; ++i)
    {
        // Written before it is read, so a delay of 0 passes the sample straight through.
        line.ring[line.writeAt] = in[i];
        out[i] = line.ring[(line.writeAt + size - line.delay) % size];
        line.writeAt = (line.writeAt + 1) % size;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    long samples = 0;
    if (argc != 3 || ! lntest::jack::parseWhole (argv[2], 0, mostSamples, samples))
    {
        std::fprintf (stderr, "usage: jack-delay-line NAME SAMPLES (0 to %ld)\n", mostSamples);
        return 2;
    }
    auto* client = lntest::jack::openClient (argv[1]);
    if (client == nullptr)
        return 1;

    DelayLine line;
    line.delay = (size_t) samples;
    line.ring.assign (line.delay + 8192 + 1, 0.0f);
    line.input = lntest::jack::audioPort (client, "in", true);
    line.output = lntest::jack::audioPort (client, "out", false);
    if (line.input == nullptr || line.output == nullptr || jack_get_buffer_size (client) > 8192)
    {
        std::fprintf (stderr, "jack-delay-line: no ports, or a period over 8192 samples\n");
        return 1;
    }
    jack_set_process_callback (client, process, &line);
    return lntest::jack::runUntilEnded (client);
}
