// Cost of the audio callback in a busy session: count-in, clicks, the beat with cut-outs and bar
// replays, both incoming voice streams and a take; with --listening, a pass heard back over all of
// it, clicking along. Prints the realtime factor: how many times faster than real time one block is
// processed, taking the median block on one core.

#include "bench/Metric.h"
#include "tests/support/EngineScenario.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    constexpr int blockLength = 256;
    constexpr double warmUpSeconds = 3.0;
    constexpr double measuredSeconds = 120.0;

    int blocksIn (double seconds) { return (int) (seconds * ln::test::EngineScenario::rate / blockLength); }

    // A pass long enough to play through the whole run, in 3/4 so that its clicks differ from the beat's.
    std::unique_ptr<Engine::Listen> passLastingTheRun()
    {
        constexpr auto rate = ln::test::EngineScenario::rate;
        auto listen = std::make_unique<Engine::Listen>();
        listen->audio.setSize (1, (int) ((warmUpSeconds + measuredSeconds + 1.0) * rate));
        auto* samples = listen->audio.getWritePointer (0);
        for (int i = 0; i < listen->audio.getNumSamples(); ++i)
            samples[i] = 0.25f * (float) std::sin (0.02 * i);
        listen->tempoMap = { { 0, 16.0, 120.0 / (rate * 60.0), 3, 4 } };
        return listen;
    }

    double medianBlockNanoseconds (ln::test::EngineScenario& scenario)
    {
        for (int block = 0; block < blocksIn (warmUpSeconds); ++block)
        {
            scenario.prepareBlock();
            scenario.runBlock();
        }

        std::vector<double> costs;
        costs.reserve ((size_t) blocksIn (measuredSeconds));
        for (int block = 0; block < blocksIn (measuredSeconds); ++block)
        {
            scenario.prepareBlock();
            const auto start = std::chrono::steady_clock::now();
            scenario.runBlock();
            benchmark::ClobberMemory();
            const auto end = std::chrono::steady_clock::now();
            costs.push_back (std::chrono::duration<double, std::nano> (end - start).count());
        }
        std::nth_element (costs.begin(), costs.begin() + (long) costs.size() / 2, costs.end());
        return costs[costs.size() / 2];
    }
}

int main (int argc, char** argv)
{
    const bool listening = argc > 1 && std::strcmp (argv[1], "--listening") == 0;
    ln::test::EngineScenario scenario (blockLength);
    if (listening)
        scenario.engine().setListen (passLastingTheRun());
    const auto median = medianBlockNanoseconds (scenario);
    const auto blockNanoseconds = blockLength / ln::test::EngineScenario::rate * 1e9;
    const auto& seen = scenario.observed();

    const auto listenPpq = scenario.engine().listenPpq.load();
    std::printf ("blocks of %d at %.0f Hz; median block %.0f ns; cut-outs %d; replayed %s; voices %s; listening back %s\n",
                 blockLength, ln::test::EngineScenario::rate, median, scenario.engine().beatBuffer.cutOuts.load(),
                 seen.clockWentBack ? "yes" : "no", seen.voiceA && seen.voiceB ? "both" : "not both",
                 listenPpq >= 0.0 ? "to the end" : "no");
    if (listening && listenPpq < 0.0)
    {
        std::fprintf (stderr, "the pass stopped playing before the run ended, so the figure would not include it\n");
        return 1;
    }
    return ln::bench::printMetric ({ "engine.callback.realtime_factor", blockNanoseconds / median, "x", 0 }) ? 0 : 1;
}
