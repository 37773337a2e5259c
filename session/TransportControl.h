#pragma once

#include <optional>

namespace ln
{
// The artist's hold on the producer's transport: the bar playback starts from, whether the next
// play resumes where a pause left off, and the request that waits for the producer to follow it.
class TransportControl
{
public:
    // What a play or a stop asks the producer for (RSTR).
    struct Request
    {
        bool play = false;
        bool resume = false;
        double startPpq = 0.0;
    };

    Request request (bool play, double barLengthPpq) const;
    // The request went out: it shows as pending until the producer follows it or its time is up.
    void sent (bool play, double nowMs, double beatDelaySeconds);

    // The producer's transport as its track state reports it.
    void producerTransport (bool playing);
    void tick (double nowMs);

    // The artist moved the playhead: nothing waits, and the next play starts from that bar.
    void chooseStartBar (int bar);
    void newSession() { *this = TransportControl(); }

    int startBar() const { return bar; }
    double startPpq (double barLengthPpq) const { return barLengthPpq * (bar - 1); }
    bool resumes() const { return resume; }
    bool isPending() const { return pending.has_value(); }
    bool requestedPlaying() const { return askedToPlay; }

private:
    struct Pending
    {
        bool play = false;
        double deadlineMs = 0.0;
    };

    int bar = 1;
    bool resume = false;
    bool askedToPlay = false;
    std::optional<Pending> pending;
};
} // namespace ln
