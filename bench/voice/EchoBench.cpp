// How much of the headphones' echo the call's echo processing takes out of the microphone, on a
// simulated echo: the far end 60 ms late through a 25 ms tail at -10 dB, 20 s of it, the near end
// silent for the first 10 s and singing over the far end for the last 10 s.
#include "bench/Metric.h"
#include "tests/voice/SimulatedEcho.h"
#include "voice/EchoProcessing.h"

#include <chrono>
#include <cstdio>

namespace
{
using namespace ln::test;

constexpr double seconds = 20.0, nearFrom = 10.0;

struct Run
{
    std::vector<float> microphone, out;
    double processingSeconds = 0.0;
};

Run runEcho (const std::vector<float>& far, const std::vector<float>& echo, const std::vector<float>& nearEnd)
{
    Run run { echo, {} };
    for (size_t i = 0; i < run.microphone.size(); ++i)
        run.microphone[i] += nearEnd[i];
    auto processing = ln::call::createEchoProcessing ({ true, true, true, false });
    const auto start = std::chrono::steady_clock::now();
    run.out = echo::process (*processing, far, run.microphone);
    run.processingSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    return run;
}

std::vector<float> nearEndFrom (double fromSeconds)
{
    auto nearEnd = echo::speechLike (seconds, 2, 0.3f);
    std::fill (nearEnd.begin(), nearEnd.begin() + (std::ptrdiff_t) (fromSeconds * echo::rate), 0.0f);
    return nearEnd;
}
} // namespace

int main()
{
    const auto far = echo::speechLike (seconds, 1, 0.5f);
    const auto silentNearEnd = nearEndFrom (seconds);
    const auto echo60 = runEcho (far, echo::echoOf (far, 0.060), silentNearEnd);
    const auto echo200 = runEcho (far, echo::echoOf (far, 0.200), silentNearEnd);

    // Double talk: what the near end loses while the far end's echo is being taken out.
    const auto nearEnd = nearEndFrom (nearFrom);
    const auto doubleTalk = runEcho (far, echo::echoOf (far, 0.060), nearEnd);

    using ln::bench::Figure;
    const bool printed =
        ln::bench::printMetric (Figure { "voice.erle_first_2s_db", echo::lossDb (echo60.microphone, echo60.out, 0.0, 2.0), "dB" })
        & ln::bench::printMetric (Figure { "voice.erle_2_to_5s_db", echo::lossDb (echo60.microphone, echo60.out, 2.0, 5.0), "dB" })
        & ln::bench::printMetric (Figure { "voice.erle_db", echo::lossDb (echo60.microphone, echo60.out, 0.0, seconds), "dB" })
        & ln::bench::printMetric (
            Figure { "voice.erle_200ms_echo_first_2s_db", echo::lossDb (echo200.microphone, echo200.out, 0.0, 2.0), "dB" })
        & ln::bench::printMetric (
            Figure { "voice.erle_200ms_echo_2_to_5s_db", echo::lossDb (echo200.microphone, echo200.out, 2.0, 5.0), "dB" })
        & ln::bench::printMetric (
            Figure { "voice.double_talk_loss_db", echo::lossDb (nearEnd, doubleTalk.out, nearFrom + 2.0, seconds), "dB" })
        // One core's share that the processing takes while the call runs, both directions.
        & ln::bench::printMetric (
            Figure { "voice.echo_processing_cpu_percent", 100.0 * echo60.processingSeconds / seconds, "%", 2 });
    return printed ? 0 : 1;
}
