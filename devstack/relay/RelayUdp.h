#pragma once

#include "devstack/relay/Impairment.h"

#include <juce_core/juce_core.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>

namespace devstack
{

// The relay's UDP endpoint: it answers hellos, learns each member's address from the identity its
// packets carry, forwards the producer's beat packets to the artist and the artist's asks to the
// producer, and hands both sides a key and each other's addresses for a direct path. Runs on the
// relay's one thread.
class RelayUdp
{
public:
    RelayUdp (boost::asio::io_context& io, const std::string& host, std::uint16_t port, const Impairment& impairment);

    std::uint16_t port() const { return socket.local_endpoint().port(); }

    // A member took its seat in a room; returns its new identity as 16 hex digits.
    juce::String enrol (const juce::String& room, bool producer);
    void leave (const juce::String& room, bool producer);
    // The member's own idea of its address (its udp_local message), a candidate for the direct path.
    void localAddress (const juce::String& room, bool producer, const juce::String& host, int port);

    // Sends a text to one member of a room: udp_direct and udp_peer.
    std::function<void (const juce::String& room, bool producer, const juce::String& text)> tell;

    std::uint64_t forwarded = 0;

private:
    using Endpoint = boost::asio::ip::udp::endpoint;

    struct Seat
    {
        std::uint64_t id = 0;
        std::optional<Endpoint> seen;
        std::optional<std::pair<juce::String, int>> local;
        double lastHelloMs = -1e12;
        bool toldPeerUp = false;   // the other side was told this seat's UDP path is up
        juce::String directSent;   // the udp_direct text this seat was sent last
    };
    struct Pair
    {
        Seat producer, artist;
        std::uint64_t key = 0;
        Seat& seat (bool isProducer) { return isProducer ? producer : artist; }
    };

    void receive();
    void handle (std::size_t length);
    void process (const std::string& packet, const Endpoint& from, std::uint64_t id);
    void forward (const Seat& to, std::string packet, bool toArtist);
    void send (const Endpoint& to, std::string bytes, bool toArtist);
    void after (double holdMs, std::function<void()> action);
    std::uint64_t packetKey (const std::string& packet, bool toArtist);
    void offerDirect (const juce::String& room, Pair& pair);
    void watchHellos();
    juce::var candidatesOf (const Seat& seat) const;
    std::uint64_t freshNumber();

    boost::asio::io_context& io;
    boost::asio::ip::udp::socket socket;
    ImpairedPath impaired;
    std::mt19937_64 identities { std::random_device {}() };
    std::map<juce::String, Pair> pairs;
    std::map<std::uint64_t, std::pair<juce::String, bool>> members;   // identity: room, producer
    std::unordered_map<std::uint64_t, std::uint32_t> copiesSeen;       // packet key: copies so far
    Endpoint sender;
    unsigned char incoming[2048] = {};
};

} // namespace devstack
