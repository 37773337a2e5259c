#pragma once

// Rooms on the Janus server that tests/support/with-janus starts, with tracks fed in real time
// and what reaches a room recorded per track. Shared by the room's tests and its delay benchmark.

#include "voice/JanusCall.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lntest
{

struct JanusServer
{
    std::string url, token, control;

    // Nothing when the test does not run beside with-janus.
    static std::optional<JanusServer> fromEnvironment()
    {
        const auto* url = std::getenv ("LUMENOOK_JANUS_URL");
        const auto* token = std::getenv ("LUMENOOK_JANUS_TOKEN");
        const auto* control = std::getenv ("LUMENOOK_JANUS_CONTROL");
        if (url == nullptr || token == nullptr || control == nullptr)
            return std::nullopt;
        return JanusServer { url, token, control };
    }

    bool stop() const  { return std::system ((control + " stop").c_str()) == 0; }
    bool start() const { return std::system ((control + " start").c_str()) == 0; }
};

// Waits without a tight margin: the machine may be loaded.
inline bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds (20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

inline std::unique_ptr<ln::call::Room> joinedRoom (const JanusServer& server, const std::string& identity)
{
    ln::call::initializeJanusCalls (3);
    auto room = ln::call::createJanusRoom();
    ln::call::RoomOptions options;
    options.identity = identity;
    if (! room->connect (server.url, server.token, options))
        return nullptr;
    return room;
}

// Feeds 10 ms frames of a signal into sources, in real time, from a thread of its own.
class FramePusher
{
public:
    using Signal = std::function<float (std::int64_t sample)>;

    void add (std::shared_ptr<ln::call::AudioSource> source, Signal signal)
    {
        feeds.push_back ({ std::move (source), std::move (signal) });
    }

    void start()
    {
        thread = std::thread ([this]
        {
            auto next = std::chrono::steady_clock::now();
            for (std::int64_t first = 0; ! stopping; first += 480)
            {
                for (auto& feed : feeds)
                    feed.source->captureFrame (frame (feed.signal, first), 20);
                framesSent = first / 480 + 1;
                next += std::chrono::milliseconds (10);
                std::this_thread::sleep_until (next);
            }
        });
    }

    ~FramePusher()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<std::int64_t> framesSent { 0 };

private:
    struct Feed
    {
        std::shared_ptr<ln::call::AudioSource> source;
        Signal signal;
    };

    static ln::call::AudioFrame frame (const Signal& signal, std::int64_t first)
    {
        std::vector<int16_t> samples (480);
        for (int i = 0; i < 480; ++i)
            samples[(size_t) i] = (int16_t) std::lround (std::clamp (signal (first + i), -1.0f, 1.0f) * 32767.0f);
        return { std::move (samples), 48000, 1, 480 };
    }

    std::vector<Feed> feeds;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

inline FramePusher::Signal tone (double hz, float level = 0.3f)
{
    return [hz, level] (std::int64_t n) { return level * (float) std::sin (2.0 * M_PI * hz * (double) n / 48000.0); };
}

// What one remote track delivered, as mono floats.
// Publishes one track per (name, frequency) from the room, each a tone the pusher feeds.
inline void publishTones (ln::call::Room& room, const std::vector<std::pair<std::string, double>>& tones,
                          FramePusher& pusher)
{
    std::vector<std::shared_ptr<ln::call::LocalAudioTrack>> tracks;
    for (const auto& [name, hz] : tones)
    {
        auto source = std::make_shared<ln::call::AudioSource> (48000, 1, 0);
        tracks.push_back (ln::call::LocalAudioTrack::createLocalAudioTrack (name, source));
        pusher.add (source, tone (hz));
    }
    room.localParticipant().lock()->publishTracks (tracks, { ln::call::TrackSource::microphone });
}

class TrackRecorder
{
public:
    ln::call::Room::FrameCallback callback()
    {
        return [this] (const ln::call::AudioFrame& frame)
        {
            std::lock_guard<std::mutex> guard (lock);
            for (int i = 0; i < frame.samplesPerChannel() * frame.numChannels(); ++i)
                samples.push_back ((float) frame.data()[i] / 32768.0f);
            ++frames;
        };
    }

    std::vector<float> recorded()
    {
        std::lock_guard<std::mutex> guard (lock);
        return samples;
    }

    std::atomic<int> frames { 0 };

private:
    std::mutex lock;
    std::vector<float> samples;
};

// The level of one frequency in a signal, as the amplitude of a sine there (Goertzel).
inline double levelAt (const std::vector<float>& signal, double hz)
{
    const double w = 2.0 * M_PI * hz / 48000.0, coefficient = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (const auto x : signal)
    {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return signal.empty() ? 0.0 : 2.0 * std::sqrt (std::max (power, 0.0)) / (double) signal.size();
}

} // namespace lntest
