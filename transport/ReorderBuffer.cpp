/*
 * Sorts fragments by sequence number and joins them into messages. add() files a fragment in
 * pending, marks the numbers it jumped over in missing, and lets deliver() pass the unbroken run
 * from nextSeq to assemble(). expire() moves nextSeq past numbers that stay away too long and
 * lists the others to be asked for. Sequence numbers are compared through seqDistance(), so the
 * order holds across the wrap at 2^32.
 */
#include "transport/ReorderBuffer.h"

namespace ln::udp
{
bool ReorderBuffer::add (const BeatFragment& f, double nowMs, Messages& complete)
{
    if (following && f.stream == streamNumber)
    {
        const auto d = seqDistance (f.seq, nextSeq);
        // With nextSeq at 1000, number 1512 is still held and 1513 restarts the buffer. The skip
        // counter survives, since reset() leaves the counters alone.
        if (d > static_cast<int32_t> (mostAhead))
        {
            ++skips;
            restart (f);
        }
    }
    else
    {
        restart (f);
    }

    if (seqDistance (f.seq, nextSeq) < 0 || pending.count (f.seq) != 0)
    {
        ++refusals;
        return false;
    }

    pending[f.seq] = { f.index, f.count, juce::MemoryBlock (f.payload, static_cast<size_t> (f.payloadBytes)) };
    missing.erase (f.seq);
    const auto highestBefore = highestSeq;
    // With nextSeq and highestSeq at 10, the arrival of 13 marks 10, 11 and 12. If 15 follows, the
    // scan starts at 13, finds it pending and marks only 14. Once all is delivered nextSeq is one
    // past highestSeq, hence the choice of start.
    if (seqDistance (f.seq, highestSeq) >= 0)
        highestSeq = f.seq;
    // Every number from `next` to the old `highest` is already pending or missing.
    markMissing (seqDistance (highestBefore, nextSeq) > 0 ? highestBefore : nextSeq, nowMs);
    deliver (complete);
    return true;
}

void ReorderBuffer::restart (const BeatFragment& f)
{
    reset();
    following = true;
    streamNumber = f.stream;
    // Reach back only for packets the sender can still send again, and not far.
    nextSeq = highestSeq = f.seq - f.oldest <= mostReachBack ? f.oldest : f.seq;
}

void ReorderBuffer::reset()
{
    pending.clear();
    missing.clear();
    assembly.reset();
    following = false;
    discard = true;
}

void ReorderBuffer::markMissing (uint32_t from, double nowMs)
{
    for (auto i = from; seqDistance (highestSeq, i) > 0; ++i)
        if (pending.count (i) == 0 && missing.count (i) == 0)
        {
            // The ask time lies far in the past, so the next expire() can ask for the number
            // without waiting out the delay.
            missing[i] = { nowMs, -1e12 };
            ++marks;
        }
}

void ReorderBuffer::deliver (Messages& complete)
{
    for (auto e = pending.find (nextSeq); e != pending.end(); e = pending.find (nextSeq))
    {
        assemble (e->second, complete);
        pending.erase (e);
        missing.erase (nextSeq);
        ++nextSeq;
    }
}

void ReorderBuffer::assemble (const Fragment& e, Messages& complete)
{
    if (e.index == 0)
    {
        assembly.reset();
        collected = 0;
        expected = e.count;
        discard = false;
    }
    // Once one fragment does not fit, the rest of its message is dropped too, until a fragment
    // with index 0 starts afresh.
    if (discard || collected != e.index || expected != e.count
        || assembly.getDataSize() + e.payload.getSize() > mostMessageBytes)
    {
        discard = true;
        assembly.reset();
        return;
    }
    assembly.write (e.payload.getData(), e.payload.getSize());
    if (++collected == expected)
    {
        complete.emplace_back (assembly.getData(), assembly.getDataSize());
        assembly.reset();
        discard = true;
    }
}

void ReorderBuffer::expire (double nowMs, double askDelayMs, double giveUpMs, Messages& complete,
                            std::vector<uint32_t>& asks)
{
    for (auto m = missing.find (nextSeq); m != missing.end() && nowMs - m->second.firstMissingAt > giveUpMs;
         m = missing.find (nextSeq))
    {
        // The number given up may belong to the message being assembled, so that message goes as
        // well. Delivering inside the loop moves nextSeq over what waited behind the hole, and the
        // next hole is then judged by its own age.
        missing.erase (m);
        ++nextSeq;
        ++skips;
        discard = true;
        assembly.reset();
        deliver (complete);
    }

    // In sequence order from `next`, also where the numbers wrap past 2^32.
    const auto front = missing.lower_bound (nextSeq);
    for (auto m = front; m != missing.end(); ++m)
        collectAsk (m->first, m->second, nowMs, askDelayMs, asks);
    for (auto m = missing.begin(); m != front; ++m)
        collectAsk (m->first, m->second, nowMs, askDelayMs, asks);
}

void ReorderBuffer::collectAsk (uint32_t seq, Missing& m, double nowMs, double askDelayMs, std::vector<uint32_t>& asks)
{
    if (asks.size() >= static_cast<size_t> (mostAsksPerPacket) || nowMs - m.lastAskedAt < askDelayMs)
        return;
    m.lastAskedAt = nowMs;
    asks.push_back (seq);
}

} // namespace ln::udp
