// One-way delay of the call's media layer: clicks published by one room on a Janus server reach
// another room's frame callback. Run beside a server: tests/support/with-janus -- bench_janus_delay.
// What it covers: the 10 ms Opus frame, webrtcbin's send side, Janus forwarding on loopback, the
// receive side's jitter buffer, decoding and the cut into 10 ms frames.

#include "bench/Metric.h"
#include "tests/voice/CallRig.h"
#include "voice/WebRtcPeer.h"

#include <algorithm>
#include <iostream>

namespace
{
using namespace lntest;
using Clock = std::chrono::steady_clock;

constexpr int clicks = 40;
constexpr int framesBetweenClicks = 50;   // a click every 500 ms

double msBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

// Sorts its own copy, so the caller's order survives, and takes the value at fraction * size,
// capped at the last index. With 40 delays, 0.5 reads index 20 and 0.95 reads index 38, the second
// largest. The list must not be empty.
double at (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    return values[(size_t) std::min<double> ((double) values.size() - 1, fraction * (double) values.size())];
}
} // namespace

int main()
{
    const auto server = JanusServer::fromEnvironment();
    if (! server.has_value())
    {
        std::cerr << "bench_janus_delay: needs a Janus server: run it beside tests/support/with-janus\n";
        // An exit code apart from the 1 used for failures; by common test-runner convention 77
        // means skipped.
        return 77;
    }

    // Guards both time lists, which the frame callback and this thread share. The callback holds
    // references to these locals, so they are declared before the rooms and outlive them.
    std::mutex lock;
    std::vector<Clock::time_point> sent, heard;
    bool inClick = false;

    auto listener = joinedRoom (*server, "artist");
    auto talker = joinedRoom (*server, "producer");
    if (listener == nullptr || talker == nullptr)
        return std::cerr << "bench_janus_delay: could not join the room\n", 1;
    // Registered before the talker publishes, so early frames are not missed. A click is counted
    // on the change from quiet to loud, so one that decoding spreads over two adjacent frames
    // still counts once. The threshold of 8000 sits well below the 29000 that is sent.
    listener->setOnAudioFrameCallback ("producer", "voice", [&] (const ln::call::AudioFrame& frame)
    {
        const auto* samples = frame.data();
        const bool loud = std::any_of (samples, samples + frame.samplesPerChannel(), [] (int16_t s) { return std::abs (s) > 8000; });
        std::lock_guard<std::mutex> guard (lock);
        if (loud && ! inClick)
            heard.push_back (Clock::now());
        inClick = loud;
    }, {});

    auto source = std::make_shared<ln::call::AudioSource> (48000, 1, 0);
    talker->localParticipant().lock()->publishTrack (ln::call::LocalAudioTrack::createLocalAudioTrack ("voice", source), {});
    if (! waitFor ([&] { return ! listener->remoteParticipant ("producer").expired(); }))
        return std::cerr << "bench_janus_delay: the talker never appeared\n", 1;

    const auto start = Clock::now();
    auto next = start;
    // Runs 42 * 50 = 2100 frames, about 21 s. The first 100 are silent, which gives the stream a
    // second to settle; clicks then fall on frames 100, 150 and so on to 2050, 40 in all.
    for (int frame = 0; frame < (clicks + 2) * framesBetweenClicks; ++frame)
    {
        std::vector<int16_t> samples (480, 0);
        const bool click = frame % framesBetweenClicks == 0 && frame >= 2 * framesBetweenClicks;
        // At 48 kHz, 48 samples make a 1 ms burst at the start of the 10 ms frame.
        if (click)
            std::fill (samples.begin(), samples.begin() + 48, (int16_t) 29000);
        source->captureFrame ({ std::move (samples), 48000, 1, 480 }, 20);
        if (click)
        {
            std::lock_guard<std::mutex> guard (lock);
            sent.push_back (Clock::now());
        }
        // The deadline advances from the start time rather than from the last wake-up, so late
        // wake-ups do not add up to drift.
        next += std::chrono::milliseconds (10);
        std::this_thread::sleep_until (next);
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const double runMs = msBetween (start, Clock::now());

    // Held to the end of the run, so a late callback cannot change the lists while they are
    // compared and paired.
    std::lock_guard<std::mutex> guard (lock);
    // Clicks are paired by position, so one lost or extra click would shift the pairs after it;
    // unequal counts end the run without figures.
    if (heard.size() != sent.size())
        return std::cerr << "bench_janus_delay: " << sent.size() << " clicks sent, " << heard.size() << " heard\n", 1;
    std::vector<double> delays;
    for (size_t i = 0; i < sent.size(); ++i)
        delays.push_back (msBetween (sent[i], heard[i]));

    // The first two figures are measured; the third reports the constant the peer is built with,
    // for reading beside them.
    const bool printed = ln::bench::printMetric ({ "voice.room_one_way_median_ms", at (delays, 0.5), "ms", 1, runMs })
                      && ln::bench::printMetric ({ "voice.room_one_way_p95_ms", at (delays, 0.95), "ms", 1, runMs })
                      && ln::bench::printMetric ({ "voice.room_jitter_buffer_ms", (double) ln::call::WebRtcPeer::jitterBufferMs, "ms", 0, runMs });
    return printed ? 0 : 1;
}
