// Cost of the audio callback in a busy session: count-in, clicks, the beat with cut-outs and bar
// replays, both incoming voice streams and a take. Prints the realtime factor: how many times faster
// than real time one block is processed, taking the median block on one core.

#include "bench/Metric.h"
#include "tests/support/EngineScenario.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
    constexpr int blockLength = 256;
    constexpr double warmUpSeconds = 3.0;
    constexpr double measuredSeconds = 120.0;

    int blocksIn (double seconds) { return (int) (seconds * ln::test::EngineScenario::rate / blockLength); }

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

int main()
{
    ln::test::EngineScenario scenario (blockLength);
    const auto median = medianBlockNanoseconds (scenario);
    const auto blockNanoseconds = blockLength / ln::test::EngineScenario::rate * 1e9;
    const auto& seen = scenario.observed();

    std::printf ("blocks of %d at %.0f Hz; median block %.0f ns; cut-outs %d; replayed %s; voices %s\n",
                 blockLength, ln::test::EngineScenario::rate, median, scenario.engine().beatBuffer.cutOuts.load(),
                 seen.clockWentBack ? "yes" : "no", seen.voiceA && seen.voiceB ? "both" : "not both");
    return ln::bench::printMetric ({ "engine.callback.realtime_factor", blockNanoseconds / median, "x", 0 }) ? 0 : 1;
}
