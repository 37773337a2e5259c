/*
 * Checks how numbered fragments are put back in order, joined into messages, asked for again and
 * given up. Buffer wraps the ReorderBuffer: add parses a packet and passes it in, expire moves
 * time on and returns the numbers to ask for, and both append finished messages to the one
 * delivered list, which is not cleared between calls. Time is just a number handed in, so limits
 * can be hit to a fraction of a millisecond without threads or waiting.
 */
#include "transport/ReorderBuffer.h"

#include "tests/transport/UdpTestSupport.h"

#include <gtest/gtest.h>

using namespace lntest;
using ln::udp::ReorderBuffer;

namespace
{
struct Buffer
{
    ReorderBuffer buffer;
    ReorderBuffer::Messages delivered;

    // Parses the hand-written packet as the receiver does; the payload's bytes are the test's own.
    bool add (const Bytes& packet, double nowMs = 0.0)
    {
        const auto f = ln::udp::readBeatFragment (packet.data(), static_cast<int> (packet.size()));
        EXPECT_TRUE (f);
        return buffer.add (*f, nowMs, delivered);
    }

    std::vector<uint32_t> expire (double nowMs, double askDelayMs = 25.0)
    {
        std::vector<uint32_t> asks;
        buffer.expire (nowMs, askDelayMs, 3000.0, delivered, asks);
        return asks;
    }

    std::vector<Bytes> messages() const
    {
        std::vector<Bytes> out;
        for (const auto& m : delivered)
            out.push_back (bytesOf (m));
        return out;
    }
};

std::vector<uint32_t> range (uint32_t from, uint32_t to)
{
    std::vector<uint32_t> out;
    // Stopping at equality rather than at a larger number lets the range cross the wrap; the end
    // itself is left out.
    for (auto i = from; i != to; ++i)
        out.push_back (i);
    return out;
}

TEST (ReorderBuffer, ALaterFragmentWaitsForTheOneBeforeIt)
{
    Buffer b;
    b.add (beatPacket (9, 9, 0, 1, text ("first")));
    EXPECT_TRUE (b.add (beatPacket (11, 9, 1, 2, text ("-tail"))));
    EXPECT_TRUE (b.buffer.isMissing (10));
    EXPECT_EQ (b.buffer.missingMarks(), 1);
    EXPECT_EQ (b.messages(), (std::vector<Bytes> { text ("first") }));

    EXPECT_TRUE (b.add (beatPacket (10, 9, 0, 2, text ("head"))));
    EXPECT_EQ (b.messages(), (std::vector<Bytes> { text ("first"), text ("head-tail") }));
    EXPECT_EQ (b.buffer.next(), 12u);
    EXPECT_EQ (b.buffer.missingCount(), 0u);
    // missingMarks counts numbers ever marked missing, so unlike missingCount it stays at 1 once
    // 10 has arrived.
    EXPECT_EQ (b.buffer.missingMarks(), 1);
}

// From 100, an oldest of 36 is 64 back and is taken; 35 is 65 back, and then nothing is reached
// for, not even the nearest 64. The last case crosses the wrap: 16 numbers from 0xFFFFFFF0 to the
// top and 0 to 4 make 21.
TEST (ReorderBuffer, AFirstFragmentReachesBackAtMost64ForWhatTheSenderStillHolds)
{
    struct Case
    {
        uint32_t seq, oldest, next;
        size_t missing;
    };
    // Without reaching back the fragment itself is delivered at once, so `next` is one past it.
    for (const auto& c : { Case { 100, 40, 40, 60 }, Case { 100, 36, 36, 64 }, Case { 100, 35, 101, 0 },
                           Case { 100, 30, 101, 0 }, Case { 100, 100, 101, 0 }, Case { 5, 0xFFFFFFF0u, 0xFFFFFFF0u, 21 } })
    {
        Buffer b;
        b.add (beatPacket (c.seq, c.oldest, 0, 1, text ("x")));
        EXPECT_EQ (b.buffer.next(), c.next) << c.seq << " oldest " << c.oldest;
        EXPECT_EQ (b.buffer.missingCount(), c.missing) << c.seq << " oldest " << c.oldest;
        EXPECT_EQ (b.buffer.missingMarks(), static_cast<int> (c.missing));
    }
}

TEST (ReorderBuffer, AsksGoOutFiftyARoundInOrderAndAgainAfterTheDelay)
{
    Buffer b;
    b.add (beatPacket (100, 40, 0, 1, text ("x")), 1000.0);
    EXPECT_EQ (b.expire (1000.0), range (40, 90));
    EXPECT_EQ (b.expire (1000.0), range (90, 100));
    EXPECT_EQ (b.expire (1024.9), std::vector<uint32_t> {});
    b.add (beatPacket (41, 40, 0, 1, text ("y")), 1010.0);
    auto again = range (40, 90);
    // Drops 41, which has arrived; 49 of the first 50 are left.
    again.erase (again.begin() + 1);
    again.push_back (90);   // asked a round later, so due now too, and the list has room for one more
    EXPECT_EQ (b.expire (1025.0), again);
}

// The next number is 1001. 512 ahead is 1513, which leaves 1001 to 1512 missing and "y" waiting;
// 513 ahead starts afresh, so "y" is delivered at once and one gap is counted. 0x7FFFFFFF is the
// largest distance that still reads as ahead.
TEST (ReorderBuffer, AJumpOfMoreThan512AheadRestarts)
{
    for (const auto& [ahead, restarts] : { std::pair { 512u, false }, { 513u, true }, { 0x7FFFFFFFu, true } })
    {
        Buffer b;
        b.add (beatPacket (1000, 1000, 0, 1, text ("x")));
        ASSERT_EQ (b.buffer.next(), 1001u);
        EXPECT_TRUE (b.add (beatPacket (1001 + ahead, 1001 + ahead, 0, 1, text ("y"))));
        EXPECT_EQ (b.buffer.skipped(), restarts ? 1 : 0) << ahead;
        EXPECT_EQ (b.buffer.missingCount(), restarts ? 0u : ahead) << ahead;
        EXPECT_EQ (b.delivered.size(), restarts ? 2u : 1u) << ahead;
    }
}

TEST (ReorderBuffer, OldRepeatedAndHalfwayRoundFragmentsChangeNothing)
{
    Buffer b;
    b.add (beatPacket (50, 50, 0, 1, text ("a")));
    b.add (beatPacket (53, 50, 0, 1, text ("d")));
    // The state once 51 and 52 are missing and 53 waits; the three packets below must leave it as
    // it is.
    const auto pending = b.buffer.pendingCount();
    const auto missing = b.buffer.missingCount();
    const auto marks = b.buffer.missingMarks();

    const Bytes refused[] = {
        beatPacket (53, 50, 0, 1, text ("d")),             // already pending
        beatPacket (50, 50, 0, 1, text ("a")),             // delivered
        beatPacket (51 + 0x80000000u, 0, 0, 1, text ("far")),   // 2^31 away reads as behind
    };
    for (const auto& packet : refused)
        EXPECT_FALSE (b.add (packet));
    EXPECT_EQ (b.buffer.rejected(), 3);
    EXPECT_EQ (b.buffer.skipped(), 0);
    EXPECT_EQ (b.buffer.next(), 51u);
    EXPECT_EQ (b.buffer.pendingCount(), pending);
    EXPECT_EQ (b.buffer.missingCount(), missing);
    EXPECT_EQ (b.buffer.missingMarks(), marks);
    EXPECT_EQ (b.delivered.size(), 1u);
}

TEST (ReorderBuffer, AnotherStreamStartsAfreshWithoutCountingAGap)
{
    Buffer b;
    b.add (beatPacket (10, 10, 0, 1, text ("a"), 1));
    b.add (beatPacket (12, 10, 0, 1, text ("c"), 1));
    // "c" was waiting for 11 in the old stream; it is dropped with that stream and not delivered.
    EXPECT_TRUE (b.add (beatPacket (3, 3, 0, 1, text ("z"), 2)));
    EXPECT_EQ (b.buffer.stream(), 2);
    EXPECT_EQ (b.buffer.skipped(), 0);
    EXPECT_EQ (b.buffer.missingCount(), 0u);
    EXPECT_EQ (b.messages(), (std::vector<Bytes> { text ("a"), text ("z") }));
}

TEST (ReorderBuffer, ReorderedAndRepeatedFragmentsMakeEachMessageOnce)
{
    Buffer b;
    b.add (beatPacket (0, 0, 0, 1, text ("0")));
    // Message A is 1..3, message B is 4..5.
    const std::pair<uint32_t, const char*> arrivals[] = { { 3, "A3" }, { 1, "A1" }, { 3, "A3" }, { 5, "B2" },
                                                           { 2, "A2" }, { 4, "B1" }, { 1, "A1" }, { 5, "B2" } };
    // Refused are the second 3, which is still waiting, and the later 1 and 5, whose messages are
    // already delivered.
    int refused = 0;
    for (const auto& [seq, payload] : arrivals)
    {
        const uint16_t index = static_cast<uint16_t> (seq <= 3 ? seq - 1 : seq - 4);
        const uint16_t count = seq <= 3 ? 3 : 2;
        refused += b.add (beatPacket (seq, 0, index, count, text (payload))) ? 0 : 1;
    }
    EXPECT_EQ (b.messages(), (std::vector<Bytes> { text ("0"), text ("A1A2A3"), text ("B1B2") }));
    EXPECT_EQ (refused, 3);
    EXPECT_EQ (b.buffer.missingMarks(), 3);   // 1 and 2 behind 3, then 4 behind 5
}

// All six numbers arrive in order, so nothing is missing; only index and count decide. A fragment
// that does not follow the one before breaks the message being built, and a new index 0 starts
// again, which saves "ef".
TEST (ReorderBuffer, AMessageWhoseFragmentsDoNotRunInOrderIsDroppedWhole)
{
    Buffer b;
    b.add (beatPacket (1, 1, 0, 2, text ("a")));
    b.add (beatPacket (2, 1, 1, 3, text ("b")));    // another count
    b.add (beatPacket (3, 1, 1, 2, text ("c")));    // no start before it
    b.add (beatPacket (4, 1, 0, 2, text ("d")));
    b.add (beatPacket (5, 1, 0, 2, text ("e")));    // starts again before d's end
    b.add (beatPacket (6, 1, 1, 2, text ("f")));
    EXPECT_EQ (b.messages(), (std::vector<Bytes> { text ("ef") }));
}

TEST (ReorderBuffer, AMissingPacketIsGivenUpAfterThreeSecondsAndItsMessageWithIt)
{
    Buffer b;
    b.add (beatPacket (20, 20, 0, 2, text ("a")), 0.0);
    b.add (beatPacket (22, 20, 0, 2, text ("x")), 500.0);   // 21 missing from 500 ms
    b.add (beatPacket (23, 20, 1, 2, text ("y")), 600.0);
    b.add (beatPacket (25, 20, 1, 2, text ("w")), 700.0);   // 24 missing from 700 ms
    b.add (beatPacket (26, 20, 0, 1, text ("z")), 700.0);

    // 21 has been missing for exactly 3000 ms, which does not give it up yet.
    b.expire (3500.0);
    EXPECT_EQ (b.buffer.skipped(), 0);
    EXPECT_TRUE (b.delivered.empty());

    b.expire (3500.5);
    EXPECT_EQ (b.buffer.skipped(), 1);
    EXPECT_EQ (b.buffer.next(), 24u);
    // "a" lost its second fragment; "xy" is delivered, for it began with index 0 after the gap.
    EXPECT_EQ (b.messages(), (std::vector<Bytes> { text ("xy") }));

    // Giving up 24 frees 25 and 26; "w" has no start before it and is dropped, "z" stands alone.
    b.expire (3700.5);
    EXPECT_EQ (b.buffer.skipped(), 2);
    EXPECT_EQ (b.messages(), (std::vector<Bytes> { text ("xy"), text ("z") }));
    EXPECT_EQ (b.buffer.next(), 27u);
}

TEST (ReorderBuffer, NumbersWrapPastTheTopInOrder)
{
    Buffer b;
    b.add (beatPacket (0xFFFFFFFEu, 0xFFFFFFFEu, 0, 1, text ("a")), 0.0);
    b.add (beatPacket (1, 0xFFFFFFFEu, 0, 1, text ("d")), 0.0);
    EXPECT_EQ (b.expire (0.0), (std::vector<uint32_t> { 0xFFFFFFFFu, 0 }));
    b.expire (3001.0);
    // Here each number given up counts, so 0xFFFFFFFF and 0 make two.
    EXPECT_EQ (b.buffer.skipped(), 2);
    EXPECT_EQ (b.messages(), (std::vector<Bytes> { text ("a"), text ("d") }));
    EXPECT_EQ (b.buffer.next(), 2u);
}

TEST (ReorderBuffer, HoldsNoMoreThanItsWindowWhateverArrives)
{
    Buffer b;
    b.add (beatPacket (0, 0, 0, 1, text ("a")));
    const Bytes payload (1200, 1);
    // Number 1 never comes, so fragments pile up behind it until 514, which is 513 ahead of 1 and
    // forces a restart.
    for (uint32_t seq = 2; seq <= 2000; ++seq)
        b.add (beatPacket (seq, 0, 1, 2, payload));
    EXPECT_LE (b.buffer.pendingCount(), 513u);
    EXPECT_LE (b.buffer.missingCount(), 512u);
}

TEST (ReorderBuffer, AMessageLargerThanTheWebSocketTakesIsDropped)
{
    const Bytes payload (1200, 2);
    // Whole division gives the largest count that stays within the limit; one more full fragment
    // exceeds it.
    const auto fits = static_cast<uint16_t> (ReorderBuffer::mostMessageBytes / payload.size());
    for (const auto& [count, delivered] : { std::pair { fits, true }, { static_cast<uint16_t> (fits + 1), false } })
    {
        Buffer b;
        for (uint16_t i = 0; i < count; ++i)
            b.add (beatPacket (i, 0, i, count, payload));
        EXPECT_EQ (b.delivered.size(), delivered ? 1u : 0u) << count;
    }
}
} // namespace
