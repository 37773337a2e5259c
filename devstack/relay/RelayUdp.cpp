/*
 * Passes UDP packets between the producer and the artist of a room, and tells them through the
 * tell callback how to reach each other directly. A datagram goes from receive to handle, which
 * finds its sender by identity, then to process, which answers hellos and forwards beats and asks;
 * whatever goes out passes through send. pairs and members describe the same seats, so enrol and
 * leave change them together. A member must be enrolled before its packets count.
 */
#include "devstack/relay/RelayUdp.h"

#include <boost/asio/steady_timer.hpp>

#include <cstring>
#include <memory>

namespace devstack
{

namespace
{
namespace net = boost::asio;

// A header is 13 bytes: 4 of "LNU1", the type at offset 4 and the 8-byte identity at offsets 5 to
// 12. A hello needs 8 bytes more, 21 in all, and its reply returns them unchanged.
constexpr std::size_t headerBytes = 13, identityOffset = 5, timedBytes = 21;
constexpr unsigned char helloType = 1, helloReplyType = 2, beatType = 3, askType = 4;
constexpr double peerDownAfterMs = 2000.0;
constexpr int watchEveryMs = 500;
constexpr std::size_t mostCopiesHeld = 200000;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// Identities and keys are 8 bytes on the wire, in the order of their hex text.
juce::String hexOf (std::uint64_t number)
{
    unsigned char bytes[8];
    std::memcpy (bytes, &number, sizeof (bytes));
    return juce::String::toHexString (bytes, sizeof (bytes), 0);
}

juce::String oneLine (const juce::var& value) { return juce::JSON::toString (value, true, 15); }

juce::var objectWith (const char* key, const juce::var& value)
{
    auto* made = new juce::DynamicObject();
    made->setProperty (key, value);
    return made;
}

juce::var hostAndPort (const juce::String& host, int port)
{
    juce::Array<juce::var> pair { host, port };
    return pair;
}
} // namespace

RelayUdp::RelayUdp (net::io_context& ioToUse, const std::string& host, std::uint16_t port, const Impairment& impairment)
    : io (ioToUse), socket (io, Endpoint (net::ip::make_address (host), port)), impaired (impairment)
{
    // Both calls only queue work for the io_context, so tell can still be set after construction.
    // Their handlers hold a bare this, so the object must outlive them.
    receive();
    watchHellos();
}

std::uint64_t RelayUdp::freshNumber()
{
    // Zero is passed over because a seat with id 0 counts as empty.
    for (;;)
        if (const auto number = identities(); number != 0 && members.count (number) == 0)
            return number;
}

juce::String RelayUdp::enrol (const juce::String& room, bool producer)
{
    // Leaving first takes the seat's old identity out of members, so packets that still carry it
    // are dropped. It may also erase the whole pair, so pairs is looked up only afterwards.
    leave (room, producer);
    auto& pair = pairs[room];
    auto& seat = pair.seat (producer);
    seat = Seat();
    seat.id = freshNumber();
    members[seat.id] = { room, producer };
    // A new seat is a new pairing: both sides must find each other again.
    pair.key = freshNumber();
    pair.seat (! producer).directSent.clear();
    return hexOf (seat.id);
}

void RelayUdp::leave (const juce::String& room, bool producer)
{
    const auto found = pairs.find (room);
    if (found == pairs.end())
        return;
    auto& seat = found->second.seat (producer);
    members.erase (seat.id);
    seat = Seat();
    if (found->second.producer.id == 0 && found->second.artist.id == 0)
        pairs.erase (found);
}

void RelayUdp::localAddress (const juce::String& room, bool producer, const juce::String& host, int port)
{
    const auto found = pairs.find (room);
    if (found == pairs.end() || found->second.seat (producer).id == 0 || port <= 0 || port > 65535)
        return;
    found->second.seat (producer).local = std::make_pair (host, port);
    offerDirect (room, found->second);
}

void RelayUdp::receive()
{
    socket.async_receive_from (net::buffer (incoming), sender, [this] (boost::system::error_code error, std::size_t length)
    {
        if (! error)
            handle (length);
        receive();
    });
}

// The impairment sits on the artist's side of the relay: what the artist sends is spoilt on its way
// in, what goes to the artist on its way out. The producer's side is clean.
void RelayUdp::handle (std::size_t length)
{
    if (length < headerBytes || std::memcmp (incoming, "LNU1", 4) != 0)
        return;
    std::uint64_t id = 0;
    std::memcpy (&id, incoming + identityOffset, sizeof (id));
    const auto member = members.find (id);
    if (member == members.end())
        return;

    // The packet is copied because the next datagram overwrites the shared buffer while this one
    // may still be held.
    std::string packet (reinterpret_cast<const char*> (incoming), length);
    if (member->second.second)
        return process (packet, sender, id);
    if (const auto holdMs = impaired.fate (nowMs(), packetKey (packet, false)))
        after (*holdMs, [this, packet, from = sender, id] { process (packet, from, id); });
}

void RelayUdp::process (const std::string& packet, const Endpoint& from, std::uint64_t id)
{
    const auto member = members.find (id);
    if (member == members.end())
        return;   // left meanwhile
    const auto [room, producer] = member->second;
    auto& pair = pairs[room];
    auto& seat = pair.seat (producer);
    // The address is taken from each packet, so a member that moves is followed from its next
    // packet on, and the other side is offered the new address.
    const bool newAddress = ! seat.seen || *seat.seen != from;
    seat.seen = from;
    if (newAddress)
        offerDirect (room, pair);

    const auto type = static_cast<unsigned char> (packet[4]);
    if (type == helloType && packet.size() >= timedBytes)
    {
        seat.lastHelloMs = nowMs();
        auto reply = packet.substr (0, timedBytes);
        reply[4] = static_cast<char> (helloReplyType);
        // Only a reply to the artist is impaired, so an artist's round trip can fail on the way in
        // or here.
        send (from, std::move (reply), ! producer);
        // The first hello reports the peer up and later ones stay quiet, until watchHellos or a
        // new seat resets the flag.
        if (! std::exchange (seat.toldPeerUp, true) && tell)
            tell (room, ! producer, oneLine (objectWith ("udp_peer", true)));
    }
    else if (type == beatType && producer)
        forward (pair.artist, packet, true);
    else if (type == askType && ! producer)
        forward (pair.producer, packet, false);
}

void RelayUdp::forward (const Seat& to, std::string packet, bool toArtist)
{
    if (! to.seen)
        return;
    std::memcpy (packet.data() + identityOffset, &to.id, sizeof (to.id));
    // Counted before the impairment decides, so a beat lost on its way to the artist counts as
    // well.
    ++forwarded;
    send (*to.seen, std::move (packet), toArtist);
}

void RelayUdp::send (const Endpoint& to, std::string bytes, bool toArtist)
{
    const auto holdMs = toArtist ? impaired.fate (nowMs(), packetKey (bytes, true)) : std::optional<double> (0.0);
    if (! holdMs)
        return;
    // The shared string keeps the bytes alive through the hold and until the send completes, as
    // net::buffer only points at them.
    auto packet = std::make_shared<std::string> (std::move (bytes));
    after (*holdMs, [this, packet, to]
    {
        socket.async_send_to (net::buffer (*packet), to, [packet] (boost::system::error_code, std::size_t) {});
    });
}

void RelayUdp::after (double holdMs, std::function<void()> action)
{
    if (holdMs <= 0.0)
        return action();
    // The handler holds the timer, because destroying it would cancel the wait. A hold of 1.5 ms
    // becomes 1500 microseconds.
    auto timer = std::make_shared<net::steady_timer> (io, std::chrono::microseconds ((long long) (holdMs * 1000.0)));
    timer->async_wait ([timer, action = std::move (action)] (boost::system::error_code error)
    {
        if (! error)
            action();
    });
}

// A packet's fate follows from what it is, not from when it came: its bytes after the identity, its
// direction, and how many copies of it came before (a packet sent again meets a fate of its own).
std::uint64_t RelayUdp::packetKey (const std::string& packet, bool toArtist)
{
    // Each direction starts from its own value, so the same bytes get different keys. The identity
    // is left out because it is random in each run and would change the fates between runs.
    std::uint64_t hash = toArtist ? 0xcbf29ce484222325ull : 0x84222325cbf29ce4ull;
    hash = (hash ^ static_cast<unsigned char> (packet[4])) * 0x100000001b3ull;
    for (std::size_t i = headerBytes; i < packet.size(); ++i)
        hash = (hash ^ static_cast<unsigned char> (packet[i])) * 0x100000001b3ull;
    if (copiesSeen.size() > mostCopiesHeld)
        copiesSeen.clear();
    // The count is read before it is raised: a first copy gets the plain hash, a second the hash
    // plus the constant, a third the hash plus twice the constant. After the clearing above,
    // counts start at zero again.
    return hash + 0x9e3779b97f4a7c15ull * copiesSeen[hash]++;
}

juce::var RelayUdp::candidatesOf (const Seat& seat) const
{
    // The member's own claim comes first, then the address its packets came from; either may be
    // absent.
    juce::Array<juce::var> to;
    if (seat.local)
        to.add (hostAndPort (seat.local->first, seat.local->second));
    if (seat.seen)
        to.add (hostAndPort (seat.seen->address().to_string(), seat.seen->port()));
    return to;
}

// Once both sides have shown their address, each gets the other's addresses and the room's key.
void RelayUdp::offerDirect (const juce::String& room, Pair& pair)
{
    if (! pair.producer.seen || ! pair.artist.seen || ! tell)
        return;
    for (const bool producer : { true, false })
    {
        auto direct = objectWith ("key", hexOf (pair.key));
        direct.getDynamicObject()->setProperty ("to", candidatesOf (pair.seat (! producer)));
        const auto text = oneLine (objectWith ("udp_direct", direct));
        if (std::exchange (pair.seat (producer).directSent, text) != text)
            tell (room, producer, text);
    }
}

// A side whose hellos stopped has lost its UDP path; the other side hears of it.
void RelayUdp::watchHellos()
{
    auto timer = std::make_shared<net::steady_timer> (io, std::chrono::milliseconds (watchEveryMs));
    timer->async_wait ([this, timer] (boost::system::error_code error)
    {
        if (error)
            return;
        // With a check about every 500 ms and a limit of 2000 ms, silence is noticed roughly 2000
        // to 2500 ms after the last hello. Only seats reported up are tested, so each loss is told
        // once.
        const double now = nowMs();
        for (auto& [room, pair] : pairs)
            for (const bool producer : { true, false })
                if (auto& seat = pair.seat (producer); seat.toldPeerUp && now - seat.lastHelloMs > peerDownAfterMs)
                {
                    seat.toldPeerUp = false;
                    if (tell)
                        tell (room, ! producer, oneLine (objectWith ("udp_peer", false)));
                }
        watchHellos();
    });
}

} // namespace devstack
