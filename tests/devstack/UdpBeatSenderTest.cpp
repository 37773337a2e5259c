// The simulated producer's UDP sender against a socket on 127.0.0.1 that plays the relay.

#include "devstack/producer/UdpBeatSender.h"
#include "tests/transport/UdpTestSupport.h"

#include <gtest/gtest.h>

namespace ln::test
{
using namespace lntest;

namespace
{
// An id whose eight bytes all differ, so a header that dropped or swapped some of them would not
// compare equal.
const Bytes producerId { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08 };

// The fields that follow a beat packet's 13-byte header, in wire order. seq runs on through the
// whole stream, while index and count place a packet within its own message.
struct Fragment
{
    int32_t stream;
    uint32_t seq, oldest;
    uint16_t index, count;
    Bytes payload;
};

// Copies with memcpy because offsets such as 13 and 17 are not aligned for these types. Nothing
// here checks the length: a packet must hold at least 29 bytes.
Fragment fieldsOf (const Datagram& d)
{
    Fragment f {};
    std::memcpy (&f.stream, d.bytes.data() + 13, 4);
    std::memcpy (&f.seq, d.bytes.data() + 17, 4);
    std::memcpy (&f.oldest, d.bytes.data() + 21, 4);
    std::memcpy (&f.index, d.bytes.data() + 25, 2);
    std::memcpy (&f.count, d.bytes.data() + 27, 2);
    f.payload.assign (d.bytes.begin() + 29, d.bytes.end());
    return f;
}

// The values repeat after 256 bytes, and 1200 is no multiple of that: fragments cut at 0, 1200 and
// 2400 start with 0, 208 and 160, so a wrong order shows.
Bytes countingBytes (size_t size)
{
    Bytes bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t> (i * 7);
    return bytes;
}

// After the stream comes a 16-bit count of the sequence numbers asked for, here 1. The width of
// each field follows from its argument's type.
Bytes askFor (int32_t stream, uint32_t seq)
{
    return header (4, relayId) + le (stream) + le<uint16_t> (1) + le (seq);
}

class ProducerSender : public testing::Test
{
protected:
    void SetUp() override { sender.start ("127.0.0.1", relay.port(), blockOf (producerId)); }

    // The beat packets that reach the relay, at most `count`.
    std::vector<Datagram> beatPackets (int count)
    {
        // A packet that doesn't come is left out after its timeout, so callers check the size
        // before indexing.
        std::vector<Datagram> got;
        for (int i = 0; i < count; ++i)
            if (auto d = relay.receiveType (3))
                got.push_back (*d);
        return got;
    }

    TestPeer relay;
    devstack::UdpBeatSender sender;
};
} // namespace

TEST_F (ProducerSender, cutsMessagesIntoNumberedFragmentsOfAtMost1200Bytes)
{
    // Makes fragments of 1200, 1200 and 600 bytes, numbered 0 to 2. The two-byte message then goes
    // on with number 3, but as index 0 of 1.
    const auto message = countingBytes (3000);
    sender.queue (blockOf (message), true);
    sender.queue (blockOf (Bytes { 9, 9 }), false);

    const auto got = beatPackets (4);
    ASSERT_EQ (got.size(), 4u);

    const auto stream = fieldsOf (got[0]).stream;
    Bytes rebuilt;
    for (uint16_t i = 0; i < 3; ++i)
    {
        const auto f = fieldsOf (got[i]);
        EXPECT_EQ (Bytes (got[i].bytes.begin(), got[i].bytes.begin() + 13), header (3, producerId));
        EXPECT_EQ (f.stream, stream);
        EXPECT_EQ (f.seq, i);
        EXPECT_EQ (f.oldest, 0u);
        EXPECT_EQ (f.index, i);
        EXPECT_EQ (f.count, 3);
        EXPECT_EQ (f.payload.size(), i < 2 ? 1200u : 600u);
        rebuilt = rebuilt + f.payload;
    }
    EXPECT_EQ (rebuilt, message);

    const auto last = fieldsOf (got[3]);
    EXPECT_EQ (last.stream, stream);
    EXPECT_EQ (last.seq, 3u);
    EXPECT_EQ (last.index, 0);
    EXPECT_EQ (last.count, 1);
    EXPECT_EQ (last.payload, (Bytes { 9, 9 }));
}

TEST_F (ProducerSender, sendsAgainWhatIsAskedForUnlessAskingAgainIsOff)
{
    sender.queue (blockOf (countingBytes (2500)), true);
    const auto sent = beatPackets (3);
    ASSERT_EQ (sent.size(), 3u);
    const auto stream = fieldsOf (sent[0]).stream;

    relay.send (sender.boundPort(), askFor (stream, 1));
    const auto again = relay.receiveType (3);
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->bytes, sent[1].bytes);

    // Another stream's ask, and any ask while asking again is off, go unanswered: the next packet
    // to come is the one asked for after it is back on.
    relay.send (sender.boundPort(), askFor (stream + 1, 2));
    sender.answersAsks = false;
    relay.send (sender.boundPort(), askFor (stream, 2));
    // The unanswered asks are counted too. Answers stay off until the third is counted, or it
    // might still be answered and sent[2] would come before sent[0].
    for (int waited = 0; sender.asksReceived < 3 && waited < 10000; waited += 5)
        juce::Thread::sleep (5);
    ASSERT_EQ (sender.asksReceived, 3);
    sender.answersAsks = true;
    relay.send (sender.boundPort(), askFor (stream, 0));
    const auto next = relay.receiveType (3);
    ASSERT_TRUE (next.has_value());
    EXPECT_EQ (next->bytes, sent[0].bytes);
}

} // namespace ln::test
