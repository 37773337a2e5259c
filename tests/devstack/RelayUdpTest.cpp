// The devstack relay's UDP side over real sockets on 127.0.0.1: packets laid out by hand.

#include "devstack/relay/Impairment.h"
#include "tests/relay/support/RelayProcess.h"
#include "tests/support/MessageLoop.h"
#include "tests/transport/UdpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace ln::test
{
using namespace lntest;

namespace
{
const juce::String code = "UDPR2345";
const juce::String artistJoin = R"({"role": "artist", "room": "UDPR2345"})";

Bytes identityIn (const juce::var& ok)
{
    juce::MemoryBlock id;
    id.loadFromHexString (ok["udp"]["id"].toString());
    return bytesOf (id);
}

const juce::var* okIn (RelayPeer& peer)
{
    return peer.waitFor ([] (const juce::var& m) { return m.hasProperty ("ok"); });
}

// One side of a room with its UDP socket, announced to the relay by a first hello.
struct Side
{
    Side (RelayPeer& peerToUse, int relayUdpPort) : peer (peerToUse), relayPort (relayUdpPort)
    {
        const auto* ok = okIn (peer);
        if (ok == nullptr)
            throw std::runtime_error ("no join answer");
        id = identityIn (*ok);
    }

    std::optional<Datagram> hello (double ms, int timeoutMs = 10000)
    {
        udp.send (relayPort, timedPacket (1, id, ms) + Bytes { 0 });
        return udp.receiveType (2, timeoutMs);
    }

    RelayPeer& peer;
    int relayPort;
    Bytes id;
    TestPeer udp;
};

class RelayUdp : public testing::Test
{
protected:
    RelayProcess relay { { "--udp" } };
    Producer producerPeer { relay.url(), code };
    RelayPeer artistPeer { relay.url() };

    void SetUp() override { artistPeer.socket.sendText (artistJoin); }
};

const juce::var* directOffer (RelayPeer& peer, int from = 0)
{
    return peer.waitFor ([] (const juce::var& m) { return m.hasProperty ("udp_direct"); }, from);
}
} // namespace

TEST_F (RelayUdp, theJoinAnswerCarriesAnIdentityAndTheEndpointAndHellosAreAnswered)
{
    const auto* ok = okIn (artistPeer);
    ASSERT_NE (ok, nullptr);
    EXPECT_EQ ((*ok)["udp"]["ip"].toString(), "127.0.0.1");
    EXPECT_EQ ((int) (*ok)["udp"]["port"], relay.udpPort());
    EXPECT_EQ (identityIn (*ok).size(), 8u);

    Side artist (artistPeer, relay.udpPort());
    // A hello of an identity the relay never gave out is not answered: the first reply is the good one's.
    artist.udp.send (relay.udpPort(), timedPacket (1, relayId, 1.0) + Bytes { 0 });
    const auto reply = artist.hello (1234.5);
    ASSERT_TRUE (reply.has_value());
    EXPECT_EQ (reply->bytes, timedPacket (2, artist.id, 1234.5));
}

TEST_F (RelayUdp, beatGoesToTheArtistAndAsksToTheProducerEachWithItsOwnIdentity)
{
    Side producer (producerPeer, relay.udpPort()), artist (artistPeer, relay.udpPort());
    ASSERT_TRUE (producer.hello (1.0) && artist.hello (2.0));

    const Bytes payload { 'R', 'S', 'P', 'O', 1, 2, 3 };
    // The artist's own beat packet and a producer's ask are no traffic of theirs, and are dropped.
    artist.udp.send (relay.udpPort(), beatPacket (9, 9, 0, 1, payload, 7, artist.id));
    producer.udp.send (relay.udpPort(), header (4, producer.id) + le<int32_t> (7) + le<uint16_t> (0));
    producer.udp.send (relay.udpPort(), beatPacket (10, 4, 0, 1, payload, 7, producer.id));
    const auto beat = artist.udp.receiveType (3);
    ASSERT_TRUE (beat.has_value());
    EXPECT_EQ (beat->bytes, beatPacket (10, 4, 0, 1, payload, 7, artist.id));

    const auto ask = header (4, artist.id) + le<int32_t> (7) + le<uint16_t> (2) + le<uint32_t> (5) + le<uint32_t> (6);
    artist.udp.send (relay.udpPort(), ask);
    const auto forwarded = producer.udp.receiveType (4);
    ASSERT_TRUE (forwarded.has_value());
    EXPECT_EQ (forwarded->bytes, header (4, producer.id) + le<int32_t> (7) + le<uint16_t> (2) + le<uint32_t> (5) + le<uint32_t> (6));
}

TEST_F (RelayUdp, bothSidesGetOneKeyAndEachOthersAddresses)
{
    Side producer (producerPeer, relay.udpPort()), artist (artistPeer, relay.udpPort());
    ASSERT_TRUE (producer.hello (1.0) && artist.hello (2.0));

    const auto* toArtist = directOffer (artistPeer);
    const auto* toProducer = directOffer (producerPeer);
    ASSERT_TRUE (toArtist != nullptr && toProducer != nullptr);
    const auto key = (*toArtist)["udp_direct"]["key"].toString();
    EXPECT_EQ (key.length(), 16);
    EXPECT_EQ ((*toProducer)["udp_direct"]["key"].toString(), key);
    EXPECT_EQ (juce::JSON::toString ((*toArtist)["udp_direct"]["to"], true),
               "[[\"127.0.0.1\", " + juce::String (producer.udp.port()) + "]]");

    // The artist's own idea of its address comes first among the producer's candidates.
    const int seen = producerPeer.texts.size();
    artistPeer.socket.sendText (R"({"udp_local": ["10.1.2.3", 4567]})");
    const auto* again = directOffer (producerPeer, seen);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (juce::JSON::toString ((*again)["udp_direct"]["to"], true),
               "[[\"10.1.2.3\", 4567], [\"127.0.0.1\", " + juce::String (artist.udp.port()) + "]]");
    EXPECT_EQ ((*again)["udp_direct"]["key"].toString(), key);
}

TEST_F (RelayUdp, theProducerHearsWhenTheArtistsUdpPathIsUpAndGetsItsStatistics)
{
    Side artist (artistPeer, relay.udpPort());
    ASSERT_TRUE (artist.hello (1.0));
    EXPECT_NE (producerPeer.waitFor ([] (const juce::var& m) { return m["udp_peer"] == juce::var (true); }), nullptr);

    artistPeer.socket.sendText (R"({"stats": {"udpAlive": true, "udpReceived": 12}})");
    const auto* stats = producerPeer.waitFor ([] (const juce::var& m) { return m.hasProperty ("artist_stats"); });
    ASSERT_NE (stats, nullptr);
    EXPECT_EQ ((int) (*stats)["artist_stats"]["udpReceived"], 12);

    // Hellos that stop mean the path is gone.
    EXPECT_NE (producerPeer.waitFor ([] (const juce::var& m) { return m["udp_peer"] == juce::var (false); }), nullptr);
}

namespace
{
// How many of 300 beat packets come through a relay impaired so.
size_t survivorsWith (const juce::String& impairment)
{
    RelayProcess relay { { "--udp", "--impair", impairment } };
    Producer producerPeer (relay.url(), code);
    RelayPeer artistPeer (relay.url());
    artistPeer.socket.sendText (artistJoin);
    Side producer (producerPeer, relay.udpPort()), artist (artistPeer, relay.udpPort());
    // Packets of no known type show the artist's address; some of them come through.
    for (int i = 0; i < 10; ++i)
        artist.udp.send (relay.udpPort(), header (9, artist.id));
    producer.hello (1.0);

    std::set<uint32_t> survivors;
    const auto collect = [&] (int timeoutMs) {
        while (const auto d = artist.udp.receiveType (3, timeoutMs))
        {
            uint32_t seq = 0;
            std::memcpy (&seq, d->bytes.data() + 17, 4);
            survivors.insert (seq);
        }
    };
    // Sent in small batches and read as they come, so that no socket buffer overflows.
    for (uint32_t seq = 0; seq < 300; ++seq)
    {
        producer.udp.send (relay.udpPort(), beatPacket (seq, 0, 0, 1, Bytes { 1 }, 7, producer.id));
        if (seq % 20 == 19)
            collect (2);
    }
    collect (1000);
    return survivors.size();
}
} // namespace

TEST (RelayUdpImpairment, losesAShareOfThePacketsItForwards)
{
    EXPECT_EQ (survivorsWith ("seed=5"), 300u);
    const auto survivors = survivorsWith ("loss=30,seed=5");
    EXPECT_GT (survivors, 150u);
    EXPECT_LT (survivors, 270u);
}

// The fate of each packet depends only on the seed and the packet, so a failing case replays
// exactly, whatever else came between.
TEST (RelayUdpImpairment, theSameSeedGivesTheSameFates)
{
    const auto fates = [] (const char* how, int strangersBetween = 0) {
        devstack::ImpairedPath path (*devstack::Impairment::parse (how));
        std::vector<double> held;
        for (uint64_t key = 0; key < 2000; ++key)
        {
            for (int i = 0; i < strangersBetween; ++i)
                path.fate (key * 5.0, 1000000 + key * 10 + (uint64_t) i);
            held.push_back (path.fate (key * 5.0, key).value_or (-1.0));
        }
        return held;
    };
    const char* how = "loss=5,burst=1,burst_ms=40,delay=20,jitter=10,reorder=2,seed=7";
    const auto first = fates (how);
    EXPECT_EQ (first, fates (how));
    // Bursts last by the clock, so only without them are other packets' fates beside the point.
    const char* noBursts = "loss=5,delay=20,jitter=10,reorder=2,seed=7";
    EXPECT_EQ (fates (noBursts), fates (noBursts, 3));
    EXPECT_NE (first, fates ("loss=5,burst=1,burst_ms=40,delay=20,jitter=10,reorder=2,seed=8"));

    const auto lost = std::count (first.begin(), first.end(), -1.0);
    EXPECT_GT (lost, 100);   // 5 % alone, and bursts of 8 packets 1 % of the time
    EXPECT_LT (lost, 400);
    for (const auto held : first)
    {
        if (held >= 0.0)
        {
            EXPECT_TRUE ((held >= 10.0 && held <= 30.0) || (held >= 25.0 && held <= 45.0)) << held;
        }
    }
}

TEST (RelayUdpImpairment, readsHowToSpoilThePackets)
{
    const auto parsed = devstack::Impairment::parse ("loss=2.5,delay=20,jitter=10,seed=3");
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->lossPercent, 2.5);
    EXPECT_EQ (parsed->delayMs, 20.0);
    EXPECT_EQ (parsed->jitterMs, 10.0);
    EXPECT_EQ (parsed->seed, 3u);
    EXPECT_TRUE (devstack::Impairment::parse ("")->isOff());
    for (const auto* bad : { "loss", "loss=101", "loss=-1", "delay=5,jitter=6", "speed=3", "loss=5x" })
        EXPECT_FALSE (devstack::Impairment::parse (bad).has_value()) << bad;
}

} // namespace ln::test
