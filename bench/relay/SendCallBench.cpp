// The cost of one sendBinary call while the writer is busy: the caller only queues.

#include "bench/Metric.h"
#include "relay/WebSocket.h"
#include "tests/support/MessageLoop.h"
#include "tests/relay/support/RelayProcess.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    ln::test::RelayProcess relay;
    ln::WebSocket socket;
    socket.open (relay.url());
    socket.sendText (R"({"role": "producer", "room": "BNCH2345"})");
    if (! lntest::waitWithoutMessages ([&] { return socket.queuedCount() == 0; }))
        return std::puts ("the relay did not answer"), 1;

    constexpr int calls = 20000;
    const juce::MemoryBlock message (8192, true);
    std::vector<double> microseconds;
    microseconds.reserve (calls);
    int mostQueued = 0;

    const auto runStart = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        socket.sendBinary (message);
        const auto end = std::chrono::steady_clock::now();
        microseconds.push_back (std::chrono::duration<double, std::micro> (end - start).count());
        mostQueued = std::max (mostQueued, socket.queuedCount());
    }

    const auto runMicroseconds = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - runStart).count();
    std::sort (microseconds.begin(), microseconds.end());
    const auto at = [&] (double share) { return microseconds[(size_t) (share * (calls - 1))]; };
    std::printf ("%d calls of 8 KiB, up to %d messages waiting for the writer\n", calls, mostQueued);
    std::printf ("median %.2f us, p99 %.2f us, max %.2f us\n", at (0.5), at (0.99), microseconds.back());
    return ln::bench::printMetric ({ "websocket.send_call.p99_us", at (0.99), "us", 2, runMicroseconds }) ? 0 : 1;
}
