// The round trip of a 4 KiB binary message, artist -> relay -> producer -> relay -> artist, on
// loopback, while the producer streams its beat through the same connections.

#include "bench/Metric.h"
#include "relay/BinaryMessages.h"
#include "relay/RelayClient.h"
#include "tests/support/MessageLoop.h"
#include "tests/relay/support/ProducerProcess.h"
#include "tests/relay/support/RelayProcess.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
const juce::String code = "BNCH2345";
constexpr uint32_t echoTag = ln::makeTag ("BNCH");   // no message of the catalogue: it only comes back
constexpr int roundTrips = 1000;
constexpr size_t messageSize = 4096;

juce::MemoryBlock probe (int32_t number)
{
    ln::wire::Writer writer (echoTag);
    writer.int32 (number);
    auto message = writer.take();
    message.setSize (messageSize, true);
    return message;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    ln::test::RelayProcess relay;
    ln::test::ProducerProcess producer (relay.url(), code, { "--on-welcome", "play 0", "--on-welcome", "echo BNCH" });

    ln::RelayClient artist ("artist");
    bool welcomed = false;
    int beatMessages = 0, echoed = -1;
    double echoArrivedMs = 0.0;
    artist.onJoined = [&] { artist.webSocket.sendBinary (ln::wire::hello (code)); };
    artist.onBinary = [&] (const juce::MemoryBlock& m)
    {
        const auto tag = ln::readTag (m.getData(), m.getSize());
        if (! welcomed)
            welcomed = ln::wire::isWelcome (m.getData(), m.getSize());
        else if (tag == echoTag && m.getSize() == messageSize)
        {
            // Timed on arrival: the loop below only looks every few milliseconds.
            echoArrivedMs = juce::Time::getMillisecondCounterHiRes();
            echoed = (int) ln::wire::Reader (m.getData(), m.getSize()).int32().value_or (-1);
        }
        else if (tag == ln::tag::RSPO)
            ++beatMessages;
    };
    artist.join (relay.url(), code, {});
    if (! lntest::runUntil ([&] { return welcomed && beatMessages > 10; }))
        return std::puts ("the producer did not welcome the artist or stream its beat"), 1;

    std::vector<double> milliseconds;
    milliseconds.reserve (roundTrips);
    const auto beatBefore = beatMessages;
    const auto runStart = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < roundTrips; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        artist.webSocket.sendBinary (probe (i));
        if (! lntest::runUntil ([&] { return echoed == i; }))
            return std::printf ("round trip %d never came back\n", i), 1;
        milliseconds.push_back (echoArrivedMs - start);
    }

    const auto runMs = juce::Time::getMillisecondCounterHiRes() - runStart;
    std::sort (milliseconds.begin(), milliseconds.end());
    const auto at = [&] (double share) { return milliseconds[(size_t) (share * (roundTrips - 1))]; };
    std::printf ("%d round trips of 4 KiB while %d beat messages streamed\n", roundTrips, beatMessages - beatBefore);
    std::printf ("median %.3f ms, p99 %.3f ms, max %.3f ms\n", at (0.5), at (0.99), milliseconds.back());
    return ln::bench::printMetric ({ "relay.roundtrip.p99_ms", at (0.99), "ms", 3, runMs }) ? 0 : 1;
}
