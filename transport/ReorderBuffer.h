#pragma once

#include "transport/UdpPackets.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <vector>

namespace ln::udp
{
// a − b on the 32-bit circle: negative when a lies before b.
inline int32_t seqDistance (uint32_t a, uint32_t b) { return static_cast<int32_t> (a - b); }

// Puts the fragments of one sender's stream back in sequence order and rebuilds its messages.
// Bounded whatever arrives: fragments are held only from `next` to `next` + 512 (a jump further
// ahead restarts the buffer), so at most 513 pending payloads of 1200 bytes and 512 missing marks;
// a message being assembled holds at most mostMessageBytes. Not locked: its owner serialises it.
class ReorderBuffer
{
public:
    using Messages = std::vector<juce::MemoryBlock>;

    static constexpr uint32_t mostAhead = 512;
    static constexpr uint32_t mostReachBack = 64;
    // A beat message must also fit the relay's WebSocket, which refuses anything longer.
    static constexpr size_t mostMessageBytes = 8 * 1024 * 1024;

    // False when the fragment is refused: older than `next`, or already pending.
    bool add (const BeatFragment& f, double nowMs, Messages& complete);
    // Gives up numbers missing for longer than giveUpMs at the front, then lists at most
    // mostAsksPerPacket numbers not asked for within askDelayMs, in sequence order.
    void expire (double nowMs, double askDelayMs, double giveUpMs, Messages& complete, std::vector<uint32_t>& asks);
    void reset();

    int32_t stream() const { return streamNumber; }
    bool hasStream() const { return following; }
    uint32_t next() const { return nextSeq; }
    uint32_t highest() const { return highestSeq; }
    int skipped() const { return skips; }
    int missingMarks() const { return marks; }
    int rejected() const { return refusals; }
    size_t pendingCount() const { return pending.size(); }
    size_t missingCount() const { return missing.size(); }
    bool isMissing (uint32_t seq) const { return missing.count (seq) != 0; }

private:
    struct Fragment
    {
        int index = 0;
        int count = 0;
        juce::MemoryBlock payload;
    };
    struct Missing
    {
        double firstMissingAt = 0.0;
        double lastAskedAt = -1e12;
    };

    void restart (const BeatFragment& f);
    void markMissing (uint32_t from, double nowMs);
    void deliver (Messages& complete);
    void assemble (const Fragment& e, Messages& complete);
    void collectAsk (uint32_t seq, Missing& m, double nowMs, double askDelayMs, std::vector<uint32_t>& asks);

    int32_t streamNumber = 0;
    int refusals = 0;
    int skips = 0;
    int marks = 0;
    bool following = false;
    bool discard = true;
    uint32_t nextSeq = 0;
    uint32_t highestSeq = 0;
    int collected = 0;
    int expected = 0;
    std::map<uint32_t, Fragment> pending;
    std::map<uint32_t, Missing> missing;
    juce::MemoryOutputStream assembly;   // grows geometrically: a long message is not copied over and over
};

} // namespace ln::udp
