/*
 * Checks the UDP packet functions against bytes laid out by hand, for writing and for reading.
 * Outgoing packets are compared byte for byte with sequences built from the header and le helpers,
 * so a mistake shared by writer and reader can't cancel itself out. The readers then get sound and
 * damaged packets, and must refuse what is too short, contradicts itself or is of another kind.
 */
#include "transport/UdpPackets.h"

#include "tests/transport/UdpTestSupport.h"

#include <gtest/gtest.h>

using namespace lntest;

namespace
{
TEST (UdpPackets, OutgoingPacketsFollowTheLayout)
{
    const auto id = blockOf (relayId);
    EXPECT_EQ (bytesOf (ln::udp::helloPacket (id, 1234.5, false)), header (1, relayId) + le (1234.5) + Bytes { 0 });
    // 13 bytes of header, 8 for the time as a double and 1 for the flag make 22.
    EXPECT_EQ (bytesOf (ln::udp::helloPacket (id, 1234.5, false)).size(), 22u);
    EXPECT_EQ (bytesOf (ln::udp::pingPacket (blockOf (directKey), -2.0)), header (5, directKey) + le (-2.0));

    // The negative stream and the sequence 0xFFFFFFFF must survive the round trip: streams are
    // signed, sequences use all 32 bits.
    const auto ask = bytesOf (ln::udp::askAgainPacket (id, -3, { 40, 41, 0xFFFFFFFFu }));
    EXPECT_EQ (ask, header (4, relayId) + le<int32_t> (-3) + le<uint16_t> (3) + le<uint32_t> (40) + le<uint32_t> (41)
                        + le<uint32_t> (0xFFFFFFFFu));
    const auto read = ln::udp::readAskAgain (ask.data(), static_cast<int> (ask.size()));
    ASSERT_TRUE (read);
    EXPECT_EQ (read->stream, -3);
    EXPECT_EQ (read->sequences, (std::vector<uint32_t> { 40, 41, 0xFFFFFFFFu }));
}

TEST (UdpPackets, TheHeaderNeedsThirteenBytesAndTheMagic)
{
    const auto good = header (2, relayId);
    EXPECT_TRUE (ln::udp::hasHeader (good.data(), 13));
    EXPECT_FALSE (ln::udp::hasHeader (good.data(), 12));
    auto wrong = good;
    wrong[3] = '2';
    EXPECT_FALSE (ln::udp::hasHeader (wrong.data(), 13));
    EXPECT_TRUE (ln::udp::hasIdentity (good.data(), 13, blockOf (relayId)));
    EXPECT_FALSE (ln::udp::hasIdentity (good.data(), 13, blockOf (directKey)));
    // An empty identity matches nothing, even when the header is good.
    EXPECT_FALSE (ln::udp::hasIdentity (good.data(), 13, {}));

    const auto timed = timedPacket (6, directKey, 77.25);
    // The time ends at byte 21, after 13 bytes of header and 8 of double. With 20 there is no
    // value at all.
    EXPECT_EQ (ln::udp::echoedTime (timed.data(), 21), 77.25);
    EXPECT_FALSE (ln::udp::echoedTime (timed.data(), 20));
}

TEST (UdpPackets, BeatFragmentsAreCheckedBeforeUse)
{
    struct Case
    {
        const char* what;
        Bytes packet;
        bool valid;
    };
    const Bytes most (1200, 0x5A);
    // The fixed part is 29 bytes: 13 of header, 12 for stream, seq and oldest, 4 for index and
    // count. The cases with another type or magic are also 29 long, so their length can't be what
    // rejects them.
    auto short28 = beatPacket (1, 0, 0, 1, {});
    short28.pop_back();
    const Case cases[] = {
        { "no payload", beatPacket (1, 0, 0, 1, {}), true },
        { "the largest payload", beatPacket (1, 0, 2, 3, most), true },
        { "a payload over 1200 bytes", beatPacket (1, 0, 0, 1, most + Bytes { 1 }), false },
        { "count 0", beatPacket (1, 0, 0, 0, text ("x")), false },
        { "index at the count", beatPacket (1, 0, 3, 3, text ("x")), false },
        { "index far out", beatPacket (1, 0, 0xFFFF, 2, text ("x")), false },
        { "28 bytes", short28, false },
        { "another type", header (4, relayId) + Bytes (16, 1), false },
        { "another magic", text ("LNU2") + Bytes (25, 1), false },
    };
    for (const auto& c : cases)
    {
        const auto f = ln::udp::readBeatFragment (c.packet.data(), static_cast<int> (c.packet.size()));
        EXPECT_EQ (f.has_value(), c.valid) << c.what;
    }

    // Values with the top bit set would come out wrong if a field were read with the wrong sign or
    // width.
    const auto packet = beatPacket (0xFFFFFFF0u, 0x80000000u, 2, 0xFFFF, text ("abc"), -9);
    const auto f = ln::udp::readBeatFragment (packet.data(), static_cast<int> (packet.size()));
    ASSERT_TRUE (f);
    EXPECT_EQ (f->stream, -9);
    EXPECT_EQ (f->seq, 0xFFFFFFF0u);
    EXPECT_EQ (f->oldest, 0x80000000u);
    EXPECT_EQ (f->index, 2);
    EXPECT_EQ (f->count, 0xFFFF);
    EXPECT_EQ (Bytes (f->payload, f->payload + f->payloadBytes), text ("abc"));
}

TEST (UdpPackets, AnAskAgainMustHoldTheNumbersItCounts)
{
    const auto two = header (4, relayId) + le<int32_t> (1) + le<uint16_t> (2) + le<uint32_t> (5) + le<uint32_t> (6);
    EXPECT_TRUE (ln::udp::readAskAgain (two.data(), static_cast<int> (two.size())));
    // Two numbers need 13 + 4 + 2 + 8 = 27 bytes, so 26 must be refused.
    EXPECT_FALSE (ln::udp::readAskAgain (two.data(), static_cast<int> (two.size()) - 1));
    // Claims 65535 numbers but carries one. The count has to be held against the length before the
    // numbers are read.
    const auto claimsMore = header (4, relayId) + le<int32_t> (1) + le<uint16_t> (0xFFFF) + le<uint32_t> (5);
    EXPECT_FALSE (ln::udp::readAskAgain (claimsMore.data(), static_cast<int> (claimsMore.size())));
}
} // namespace
