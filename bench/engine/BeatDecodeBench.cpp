// Cost of the live beat path: a minute of 48 kHz stereo Opus beat in 20 ms RSPO messages is parsed,
// decoded, dealt to its stretches, brought to the device rate and pushed into the beat buffer while
// the audio side drains it, as the relay would deliver it. The same packets are also decoded by bare
// opus_decode_float, so the path's cost shows against libopus's own. Prints, for a 48 kHz and a
// 44.1 kHz device, the realtime factor (seconds of beat per second of work) and the ratio to raw
// Opus, each the best of several rounds on one core.

#include "engine/BeatMessage.h"
#include "engine/LiveBeat.h"
#include "bench/Metric.h"
#include "tests/support/OpusBeatSource.h"

#include <opus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr double beatSeconds = 60.0;
    constexpr int rounds = 5;
    constexpr double messageMs = 20.0;
    constexpr double tickMs = 50.0;

    // Something like a beat, so the coder has real work: kick, hats, bass and a chord.
    juce::AudioBuffer<float> beatAudio()
    {
        const auto length = (int) (beatSeconds * 48000.0);
        juce::AudioBuffer<float> audio (2, length);
        juce::Random noise (42);
        const auto twoPi = juce::MathConstants<double>::twoPi;
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / 48000.0;
            const auto sinceKick = std::fmod (t, 0.5);
            const auto sinceHat = std::fmod (t, 0.125);
            const auto kick = std::sin (twoPi * 55.0 * sinceKick) * std::exp (-sinceKick * 12.0);
            const auto hat = (noise.nextFloat() * 2.0 - 1.0) * std::exp (-sinceHat * 60.0) * 0.3;
            const auto bass = 0.25 * std::sin (twoPi * (t < 30.0 ? 82.4 : 73.4) * t);
            const auto chord = 0.1 * (std::sin (twoPi * 261.6 * t) + std::sin (twoPi * 329.6 * t) + std::sin (twoPi * 392.0 * t));
            audio.setSample (0, i, (float) (0.5 * kick + hat + bass + chord));
            audio.setSample (1, i, (float) (0.5 * kick + 0.8 * hat + bass - chord));
        }
        return audio;
    }

    std::vector<juce::MemoryBlock> packetsOf (const std::vector<juce::MemoryBlock>& messages)
    {
        std::vector<juce::MemoryBlock> packets;
        for (const auto& message : messages)
        {
            const auto opus = ln::readOpusBeatMessage (static_cast<const uint8_t*> (message.getData()), message.getSize());
            ln::OpusPacketWalk walk (*opus);
            const uint8_t* packet = nullptr;
            int length = 0;
            while (walk.next (packet, length))
                packets.emplace_back (packet, (size_t) length);
        }
        return packets;
    }

    double rawOpusSeconds (const std::vector<juce::MemoryBlock>& packets)
    {
        int error = 0;
        auto* decoder = opus_decoder_create (48000, 2, &error);
        std::vector<float> frame (5760 * 2);
        auto decoded = 0;
        const auto start = Clock::now();
        for (const auto& packet : packets)
            decoded += opus_decode_float (decoder, static_cast<const unsigned char*> (packet.getData()),
                                          (opus_int32) packet.getSize(), frame.data(), 5760, 0);
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
        opus_decoder_destroy (decoder);
        if (decoded <= 0)
            std::printf ("raw decoding failed\n");
        return seconds;
    }

    // The audio thread's side: plays what the buffer holds, block by block.
    struct AudioSide : ln::RunSink
    {
        explicit AudioSide (double rate) { history.prepare (rate); }
        void beatRunPlayed (const ln::BeatRun& run) noexcept override { played += run.count; }

        void play (int samples)
        {
            for (int done = 0; done < samples; done += block.getNumSamples())
                buffer.playBeat (block.getArrayOfWritePointers(), 2, 0, std::min (block.getNumSamples(), samples - done),
                                 history, *this);
        }

        ln::BeatBuffer buffer;
        ln::BarHistory history;
        juce::AudioBuffer<float> block { 2, 480 };
        int64_t played = 0;
    };

    struct PathRun
    {
        double seconds = 0.0;
        int64_t played = 0;
        int underruns = 0;
    };

    PathRun wholePathSeconds (const std::vector<juce::MemoryBlock>& messages, double deviceRate)
    {
        auto audio = std::make_unique<AudioSide> (deviceRate);
        std::atomic<double> rate { deviceRate };
        ln::LiveBeat beat (audio->buffer, rate);
        const auto samplesPerMessage = (int) std::lround (deviceRate * messageMs / 1000.0);

        PathRun run;
        auto nextTickMs = tickMs;
        for (size_t i = 0; i < messages.size(); ++i)
        {
            const auto nowMs = (double) i * messageMs;
            const auto start = Clock::now();
            beat.receive (static_cast<const uint8_t*> (messages[i].getData()), messages[i].getSize(),
                          ln::BeatPath::relay, nowMs);
            run.seconds += std::chrono::duration<double> (Clock::now() - start).count();

            audio->play (samplesPerMessage);
            if (nowMs >= nextTickMs)
            {
                beat.takeDecodedLog();
                nextTickMs += tickMs;
            }
        }
        run.played = audio->played;
        run.underruns = audio->buffer.underruns;
        return run;
    }
}

int main()
{
    const auto messages = ln::test::opusBeatMessages (beatAudio(), 48000.0, true);
    const auto packets = packetsOf (messages);

    bool truthful = true;
    for (const auto deviceRate : { 48000.0, 44100.0 })
    {
        auto bestRaw = 1.0e9;
        PathRun bestPath { 1.0e9 };
        for (int round = 0; round < rounds; ++round)
        {
            bestRaw = std::min (bestRaw, rawOpusSeconds (packets));
            const auto run = wholePathSeconds (messages, deviceRate);
            if (run.seconds < bestPath.seconds)
                bestPath = run;
        }

        const auto suffix = deviceRate == 48000.0 ? "" : ".device_44k1";
        std::printf ("device %.0f Hz: %zu messages, %zu packets; raw Opus %.1f ms, whole path %.1f ms; "
                     "played %.2f s, underruns while playing %d\n",
                     deviceRate, messages.size(), packets.size(), bestRaw * 1000.0, bestPath.seconds * 1000.0,
                     (double) bestPath.played / deviceRate, bestPath.underruns);
        const std::string factor = std::string ("beat.decode.realtime_factor") + suffix;
        const std::string cost = std::string ("beat.decode.cost_vs_raw_opus") + suffix;
        truthful = ln::bench::printMetric ({ factor.c_str(), beatSeconds / bestPath.seconds, "x", 0 }) && truthful;
        truthful = ln::bench::printMetric ({ cost.c_str(), bestPath.seconds / bestRaw, "ratio", 3 }) && truthful;
    }
    return truthful ? 0 : 1;
}
