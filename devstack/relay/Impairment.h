#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace devstack
{

// What the relay does to the UDP packets it forwards, drawn from a seeded generator so that the
// same packets in the same order meet the same fate on every run. Off unless asked for.
struct Impairment
{
    double lossPercent = 0.0;      // each packet, independently
    double burstPercent = 0.0;     // chance that a packet starts a burst of loss...
    double burstMs = 40.0;         // ...lasting this long
    double delayMs = 0.0;          // added to every packet
    double jitterMs = 0.0;         // plus or minus, evenly spread
    double reorderPercent = 0.0;   // held back behind the packets after it
    double reorderMs = 15.0;       // by this much more
    std::uint32_t seed = 1;

    // "loss=5,burst=1,burst_ms=40,delay=20,jitter=10,reorder=2,reorder_ms=15,seed=7", any subset.
    static std::optional<Impairment> parse (const std::string& how);
    bool isOff() const;
};

// One packet's fate: dropped, or sent after a delay. The fate is drawn from the seed and the
// packet's key alone, so a packet meets the same fate on every run whatever came between; only a
// burst, once started, lasts by the clock.
class ImpairedPath
{
public:
    explicit ImpairedPath (const Impairment& how) : impairment (how) {}

    // Milliseconds to hold the packet for, or none when it is lost; nowMs is the relay's clock.
    std::optional<double> fate (double nowMs, std::uint64_t packetKey);

    std::uint64_t dropped = 0;

private:
    Impairment impairment;
    double burstUntilMs = -1.0;
};

} // namespace devstack
