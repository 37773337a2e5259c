// The timing check on real JACK loops. The engine runs on the JACK dummy server through JUCE's JACK
// device, as the program does; its output is wired back into its input, bare and through the tests'
// delay line, whose delays make round trips that are not whole periods. Debian's jack_iodelay measures
// the same loops, through the same delay line, as an independent reference.
//
// A bare loop takes exactly one period: JACK can't run a client after itself within a cycle, so its
// own output reaches its input as a feedback connection, read one cycle later. The driver's reported
// latency (the system ports' capture and playback latencies) describes a path that is not in the loop.
//
// Prints, per loop, the true round trip (one period plus the delay line's delay), the check's and
// jack_iodelay's; then the largest error of the check against the true round trip, and the longest
// time the check took from start to result. Fails when the check or jack_iodelay finds no result, or
// when they disagree by more than a sample.
//
// Run under tests/support/with-jack:  latency-check-bench --delay-line PATH [DELAY...]   (default 301 1111)

#include "bench/Metric.h"
#include "tests/support/JackEngineLoop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using ln::test::JackClientProcess;
using ln::test::JackEngineLoop;

constexpr const char* referenceOut = "jack_delay:out";
constexpr const char* referenceIn = "jack_delay:in";
constexpr int referenceTimeLimitMs = 15000;
constexpr int steadyReadings = 3;

int fail (const juce::String& why)
{
    std::fprintf (stderr, "latency-check-bench: %s\n", why.toRawUTF8());
    return 1;
}

// The ports a loop runs through: straight back, or through a delay line.
struct Loop
{
    int delay = 0;
    juce::String into, outOf;   // the delay line's ports; empty for the bare loop

    bool wire (JackEngineLoop& jack, const juce::String& from, const juce::String& to, bool on) const
    {
        auto link = [&] (const juce::String& a, const juce::String& b) { return on ? jack.connect (a, b) : jack.disconnect (a, b); };
        return into.isEmpty() ? link (from, to) : link (from, into) && link (outOf, to);
    }
};

// jack_iodelay's steady reading of "N frames ... total roundtrip latency", when it settles in time.
std::optional<double> referenceRoundTrip (JackEngineLoop& jack, const Loop& loop)
{
    JackClientProcess reference;
    if (! reference.start ({ "stdbuf", "-oL", "jack_iodelay" }, {})
        // Its ports can be connected once it has activated, which it says nothing about.
        || ! ln::test::waitFor ([&] { return loop.wire (jack, referenceOut, referenceIn, true); }, 10.0))
        return std::nullopt;

    std::optional<double> last;
    int sameInARow = 0;
    while (const auto line = reference.nextLine (referenceTimeLimitMs))
    {
        if (! line->contains ("total roundtrip latency"))
            continue;
        const auto frames = line->trim().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
        sameInARow = last && *last == frames ? sameInARow + 1 : 1;
        last = frames;
        if (sameInARow == steadyReadings)
            return frames;
    }
    return std::nullopt;
}

struct Measured
{
    int truth = 0;
    std::optional<int> check;
    std::optional<double> reference;
    double seconds = 0.0;
};

Measured measure (JackEngineLoop& jack, const Loop& loop, int period)
{
    Measured m;
    m.truth = period + loop.delay;
    if (loop.wire (jack, JackEngineLoop::output, JackEngineLoop::input, true))
    {
        const auto check = jack.runCheck (false);
        m.check = check.delay;
        m.seconds = check.seconds;
        loop.wire (jack, JackEngineLoop::output, JackEngineLoop::input, false);
    }
    m.reference = referenceRoundTrip (jack, loop);
    return m;
}

std::vector<int> delaysFrom (int argc, char** argv, int first)
{
    std::vector<int> delays { 0 };
    for (int i = first; i < argc; ++i)
        delays.push_back (std::atoi (argv[i]));
    if (delays.size() == 1)
        delays.insert (delays.end(), { 301, 1111 });
    return delays;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3 || juce::String (argv[1]) != "--delay-line")
        return fail ("usage: latency-check-bench --delay-line PATH [DELAY...]");
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        return fail ("run it under tests/support/with-jack, on a private server");

    juce::ScopedJuceInitialiser_GUI juce;
    JackEngineLoop jack;
    if (const auto error = jack.open(); error.isNotEmpty())
        return fail ("could not open JACK: " + error);
    const auto period = jack.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples();
    const auto rate = jack.engine.deviceRate.load();
    std::printf ("the driver reports %d samples of latency for a loop of %d\n", jack.reportedLatency(), period);
    // Only the loops under test may reach the input.
    jack.disconnectInput();

    int largestError = 0;
    double longest = 0.0;
    for (const auto delay : delaysFrom (argc, argv, 3))
    {
        Loop loop { delay, {}, {} };
        JackClientProcess line;
        if (delay > 0)
        {
            const auto name = "delay-" + juce::String (delay);
            if (! line.start ({ argv[2], name, juce::String (delay) }, "ready"))
                return fail ("the delay line of " + juce::String (delay) + " did not start");
            loop.into = name + ":in";
            loop.outOf = name + ":out";
        }
        const auto m = measure (jack, loop, period);
        std::printf ("loop through %d samples of delay: true %d, the check %s, jack_iodelay %s, %.3f s\n", delay, m.truth,
                     m.check ? juce::String (*m.check).toRawUTF8() : "no result",
                     m.reference ? juce::String (*m.reference, 3).toRawUTF8() : "no result", m.seconds);
        if (! m.check || ! m.reference)
            return fail ("a loop without a result");
        if (std::abs (*m.check - *m.reference) > 1.0)
            return fail ("the check and jack_iodelay disagree by more than a sample");
        largestError = std::max (largestError, std::abs (*m.check - m.truth));
        longest = std::max (longest, m.seconds);
    }

    // The check records 3.5 s at 48 kHz before it can answer: a shorter time can't be true.
    const auto recordingSeconds = ln::TimingCheck::layoutFor (false, rate).recordingLength / rate;
    if (longest < recordingSeconds)
        return fail ("refused: latency.check.seconds " + juce::String (longest, 3) + " s is shorter than the recording");
    const bool printed = ln::bench::printMetric ({ "latency.check.error_samples", (double) largestError, "samples", 0, rate })
                      && ln::bench::printMetric ({ "latency.check.seconds", longest, "s", 3, 30.0 });
    return printed ? 0 : 1;
}
