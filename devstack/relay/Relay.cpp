#include "devstack/relay/Relay.h"

#include "devstack/relay/RelayMember.h"
#include "devstack/relay/RelayUdp.h"

#include <juce_core/juce_core.h>

#include <boost/asio/steady_timer.hpp>

#include <iostream>
#include <map>
#include <set>
#include <vector>

namespace devstack
{

namespace
{
using namespace relaying;

juce::String oneLine (const juce::var& value)
{
    return juce::JSON::toString (value, true, 15);
}

using Properties = std::initializer_list<std::pair<const char*, juce::var>>;

// One JSON object from key and value pairs, in the order given.
juce::var makeObject (Properties properties)
{
    auto* made = new juce::DynamicObject();
    const juce::var result (made);
    for (const auto& [key, value] : properties)
        made->setProperty (key, value);
    return result;
}

juce::String object (Properties properties)
{
    return oneLine (makeObject (properties));
}

juce::String shownCode (const juce::String& code)
{
    return code.length() == 8 ? code.substring (0, 4) + "-" + code.substring (4) : code;
}

struct Room
{
    MemberPtr producer;
    MemberPtr artist;
    std::set<juce::String> tickets;   // accepted in place of a token, once each

    MemberPtr& seat (Side side) { return side == Side::producer ? producer : artist; }
    MemberPtr& otherSeat (Side side) { return side == Side::producer ? artist : producer; }
    bool isEmpty() const { return producer == nullptr && artist == nullptr; }
};
} // namespace

//==============================================================================
struct Relay::Impl final : Hub
{
    Impl (const std::string& host, std::uint16_t port, const std::optional<UdpOptions>& udpOptions)
        : acceptor (io, tcp::endpoint (net::ip::make_address (host), port))
    {
        if (! udpOptions)
            return;
        udp = std::make_unique<RelayUdp> (io, host, udpOptions->port, udpOptions->impairment);
        // An address that is every address tells the member nothing: it then uses the relay's host name.
        udpHost = net::ip::make_address (host).is_unspecified() ? juce::String() : juce::String (host);
        udp->tell = [this] (const juce::String& room, bool producer, const juce::String& text)
        {
            sendTo (room, producer ? Side::producer : Side::artist, text);
        };
    }

    void sendTo (const juce::String& code, Side side, const juce::String& text)
    {
        if (const auto found = rooms.find (code); found != rooms.end())
            if (const auto& member = found->second.seat (side))
                member->sendText (text);
    }

    void accept()
    {
        acceptor.async_accept ([this] (beast::error_code error, tcp::socket socket)
        {
            if (! error)
            {
                socket.set_option (tcp::no_delay (true));
                std::make_shared<Member> (std::move (socket), *this)->start();
            }
            accept();
        });
    }

    void received (const MemberPtr& member, bool binary, std::string bytes) override
    {
        if (binary)
            return forward (*member, std::move (bytes));

        juce::var message;
        if (juce::JSON::parse (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()), message).failed()
            || ! message.isObject())
            return;

        switch (member->side)
        {
            case Side::unknown:  return message.hasProperty ("control") ? command (member, message) : join (member, message);
            case Side::control:  return command (member, message);
            case Side::producer:
            case Side::artist:   return memberText (*member, message);
        }
    }

    void left (const MemberPtr& member) override
    {
        if (member->side == Side::control)
            return removeControl (member);

        const auto found = rooms.find (member->room);
        if (found == rooms.end() || found->second.seat (member->side) != member)
            return;

        auto& room = found->second;
        room.seat (member->side) = nullptr;
        if (udp != nullptr)
            udp->leave (member->room, member->side == Side::producer);
        if (auto& other = room.otherSeat (member->side))
            other->sendText (object ({ { "peer", false } }));
        report ("leave", *member, {});
        log (*member, "left");
        if (room.isEmpty())
            rooms.erase (found);
    }

    //==============================================================================
    void join (const MemberPtr& member, const juce::var& request)
    {
        const auto role = request["role"].toString();
        const auto code = request["room"].toString();
        const auto ticket = request["ticket"].toString();
        const auto side = role == "producer" ? Side::producer : role == "artist" ? Side::artist : Side::unknown;

        if (side == Side::unknown || code.isEmpty())
            return refuse (member, "This relay expects a join request with a role and a session code");

        auto found = rooms.find (code);
        if (side == Side::artist && found == rooms.end())
            return refuse (member, "No live session has the code " + shownCode (code)
                                     + ". Check the code with the producer, or ask them to start the session");

        auto& room = rooms[code];
        if (ticket.isNotEmpty() && room.tickets.erase (ticket) == 0)
            return refuse (member, "This relay was not expecting the move. Join the session again");

        member->side = side;
        member->room = code;
        if (auto& previous = room.seat (side))
            previous->drop();   // the newer connection of the same person wins
        room.seat (side) = member;

        const auto& other = room.otherSeat (side);
        member->sendText (welcome (other != nullptr, code, side));
        if (other != nullptr)
            other->sendText (object ({ { "peer", true } }));

        // Whether credentials came, never what they were.
        const bool hasTicket = request.hasProperty ("ticket");
        const bool hasToken = request.hasProperty ("token");
        report ("join", *member, { { "moves", request["moves"] }, { "who", request["who"] }, { "name", request["name"] },
                                   { "has_ticket", hasTicket }, { "has_token", hasToken } });
        log (*member, juce::String ("joined") + (hasTicket ? " with a ticket" : hasToken ? " with a token" : ""));
    }

    // With a UDP side, the answer carries the member's new UDP identity and the relay's UDP endpoint.
    juce::String welcome (bool peerPresent, const juce::String& code, Side side)
    {
        if (udp == nullptr)
            return object ({ { "ok", true }, { "peer", peerPresent } });
        const auto id = udp->enrol (code, side == Side::producer);
        return object ({ { "ok", true }, { "peer", peerPresent },
                         { "udp", makeObject ({ { "id", id }, { "ip", udpHost }, { "port", (int) udp->port() } }) } });
    }

    // Every member text reaches the control connections; the UDP side takes the addresses, and the
    // producer gets the artist's statistics as "artist_stats", to log them.
    void memberText (const Member& member, const juce::var& message)
    {
        const auto local = message["udp_local"];
        if (udp != nullptr && local.isArray() && local.size() == 2)
            udp->localAddress (member.room, member.side == Side::producer, local[0].toString(), (int) local[1]);
        if (member.side == Side::artist && message.hasProperty ("stats"))
            sendTo (member.room, Side::producer, object ({ { "artist_stats", message["stats"] } }));
        report ("text", member, { { "text", message } });
    }

    void refuse (const MemberPtr& member, const juce::String& why)
    {
        std::cerr << "refused: " << why << std::endl;
        member->sendText (object ({ { "error", why } }));
        member->closeAfterSending();
    }

    void forward (const Member& from, std::string bytes)
    {
        const auto found = rooms.find (from.room);
        if (from.side == Side::producer || from.side == Side::artist)
            if (found != rooms.end())
                if (const auto& other = found->second.otherSeat (from.side))
                    other->send (true, std::move (bytes));
    }

    //==============================================================================
    // Test controls: {"control": "hello"} makes a connection a control connection; then
    // "send", "move", "allow_ticket", "error" and "drop" act on one member of a room.
    void command (const MemberPtr& control, const juce::var& message)
    {
        if (control->side != Side::control)
        {
            control->side = Side::control;
            controls.push_back (control);
        }

        const auto name = message["control"].toString();
        const auto why = carryOut (name, message);
        control->sendText (why.isEmpty() ? object ({ { "done", name } })
                                         : object ({ { "failed", name }, { "why", why } }));
    }

    // Returns why the command could not be carried out, or nothing.
    juce::String carryOut (const juce::String& name, const juce::var& message)
    {
        if (name == "hello")
            return {};

        const auto code = message["room"].toString();
        const auto found = rooms.find (code);
        if (found == rooms.end())
            return "no room " + code;
        auto& room = found->second;

        if (name == "allow_ticket")
        {
            room.tickets.insert (message["ticket"].toString());
            return {};
        }

        const auto side = message["role"].toString() == "producer" ? Side::producer : Side::artist;
        const auto member = room.seat (side);
        if (member == nullptr)
            return juce::String ("no ") + nameOf (side) + " in room " + code;

        if (name == "send")
            member->sendText (message["text"].toString());
        else if (name == "move")
            member->sendText (object ({ { "move", makeObject ({ { "url", message["url"] },
                                                                { "ticket", message["ticket"] } }) } }));
        else if (name == "error")
            refuse (member, message["text"].toString());
        else if (name == "drop")
            member->drop();
        else if (name == "attack")
            return attack (member, message);
        else
            return "unknown command";
        return {};
    }

    // A hostile peer: sends the messages of a file (records of a little-endian uint32 length and
    // that many bytes), "times" over, at "per_second", as text or binary; "padded_to" sends one
    // message of that many bytes instead, the file's bytes first.
    juce::String attack (const MemberPtr& member, const juce::var& message)
    {
        juce::MemoryBlock bytes;
        if (! juce::File (message["file"].toString()).loadFileAsData (bytes))
            return "can't read " + message["file"].toString();

        auto flood = std::make_shared<Flood>();
        flood->text = (bool) message["text"];
        flood->timesLeft = std::max (1, (int) message["times"]);
        flood->perTick = std::max (1, (int) message["per_second"] / ticksPerSecond);
        if (const auto paddedTo = (std::size_t) (juce::int64) message["padded_to"]; paddedTo > bytes.getSize())
            flood->messages.push_back (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize())
                                       + std::string (paddedTo - bytes.getSize(), '\0'));
        else if (! splitRecords (bytes, flood->messages))
            return "the file holds no whole records";
        sendFlood (member, flood);
        return {};
    }

    struct Flood
    {
        std::vector<std::string> messages;
        bool text = false;
        int timesLeft = 1, perTick = 1;
        std::size_t next = 0;
    };
    static constexpr int ticksPerSecond = 100;

    static bool splitRecords (const juce::MemoryBlock& bytes, std::vector<std::string>& messages)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        for (std::size_t at = 0; at + 4 <= bytes.getSize();)
        {
            const auto length = (std::size_t) juce::ByteOrder::littleEndianInt (data + at);
            if (length > bytes.getSize() - at - 4)
                return false;
            messages.emplace_back (data + at + 4, length);
            at += 4 + length;
        }
        return ! messages.empty();
    }

    void sendFlood (const MemberPtr& member, const std::shared_ptr<Flood>& flood)
    {
        // A member that stopped reading gets no more than a few ticks' worth ahead.
        for (int sent = 0; sent < flood->perTick && member->queued() < (std::size_t) (4 * flood->perTick); ++sent)
        {
            member->send (! flood->text, flood->messages[flood->next]);
            if (++flood->next < flood->messages.size())
                continue;
            flood->next = 0;
            if (--flood->timesLeft == 0)
                return;
        }
        auto timer = std::make_shared<net::steady_timer> (io, std::chrono::milliseconds (1000 / ticksPerSecond));
        timer->async_wait ([this, member, flood, timer] (beast::error_code error)
        {
            if (! error && member->isConnected())
                sendFlood (member, flood);
        });
    }

    // Tells every control connection what a member did.
    void report (const char* event, const Member& member, Properties details)
    {
        auto message = makeObject ({ { "event", event }, { "room", member.room }, { "role", nameOf (member.side) } });
        for (const auto& [key, value] : details)
            message.getDynamicObject()->setProperty (key, value);

        for (const auto& control : controls)
            control->sendText (oneLine (message));
    }

    void removeControl (const MemberPtr& control)
    {
        controls.erase (std::remove (controls.begin(), controls.end(), control), controls.end());
    }

    // Never logs what a member sent: a join carries the account's token.
    static void log (const Member& member, const juce::String& what)
    {
        std::cerr << "room " << member.room << ": " << nameOf (member.side) << " " << what << std::endl;
    }

    net::io_context io;
    tcp::acceptor acceptor;
    std::map<juce::String, Room> rooms;
    std::vector<MemberPtr> controls;
    std::unique_ptr<RelayUdp> udp;   // after io: its socket and timers live on it
    juce::String udpHost;
};

//==============================================================================
Relay::Relay (const std::string& host, std::uint16_t port, const std::optional<UdpOptions>& udp)
    : impl (std::make_unique<Impl> (host, port, udp))
{
    impl->accept();
}

Relay::~Relay() = default;

std::uint16_t Relay::port() const
{
    return impl->acceptor.local_endpoint().port();
}

std::optional<std::uint16_t> Relay::udpPort() const
{
    return impl->udp != nullptr ? std::optional<std::uint16_t> (impl->udp->port()) : std::nullopt;
}

void Relay::run()
{
    impl->io.run();
}

} // namespace devstack
