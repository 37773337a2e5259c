#include "devstack/relay/Relay.h"

#include <juce_core/juce_core.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <iostream>
#include <map>
#include <set>
#include <vector>

namespace devstack
{

namespace
{
namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr std::size_t largestMessage = 16 * 1024 * 1024;

enum class Side { unknown, producer, artist, control };

const char* nameOf (Side side)
{
    switch (side)
    {
        case Side::producer: return "producer";
        case Side::artist:   return "artist";
        case Side::control:  return "control";
        case Side::unknown:  break;
    }
    return "unknown";
}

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

class Member;
using MemberPtr = std::shared_ptr<Member>;

// What a member's connection reports to the relay; everything runs on the relay's one thread.
class Hub
{
public:
    virtual ~Hub() = default;
    virtual void received (const MemberPtr&, bool binary, std::string bytes) = 0;
    virtual void left (const MemberPtr&) = 0;
};

class Member : public std::enable_shared_from_this<Member>
{
public:
    Member (tcp::socket socket, Hub& hubToUse) : hub (hubToUse), stream (std::move (socket)) {}

    Side side = Side::unknown;
    juce::String room;

    void start()
    {
        stream.set_option (websocket::stream_base::timeout::suggested (beast::role_type::server));
        stream.read_message_max (largestMessage);
        stream.auto_fragment (false);   // a message goes out as one frame, as large as it is
        stream.async_accept ([self = shared_from_this()] (beast::error_code error)
        {
            if (error)
                return self->leave();
            self->read();
        });
    }

    void send (bool binary, std::string bytes)
    {
        outgoing.push_back ({ binary, std::move (bytes) });
        if (outgoing.size() == 1)
            writeNext();
    }

    void sendText (const juce::String& text) { send (false, text.toStdString()); }

    // How much waits to go out, so that a flood goes no faster than the member reads.
    std::size_t queued() const { return outgoing.size(); }

    // Sends what is queued, then closes with a close frame.
    void closeAfterSending()
    {
        closing = true;
        if (outgoing.empty())
            closeNow();
    }

    bool isConnected() const { return ! gone; }

    // Drops the connection without a close frame, as a failing network would.
    void drop()
    {
        beast::error_code ignored;
        beast::get_lowest_layer (stream).socket().shutdown (tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer (stream).close();
    }

private:
    struct Outgoing
    {
        bool binary;
        std::string bytes;
    };

    void read()
    {
        stream.async_read (incoming, [self = shared_from_this()] (beast::error_code error, std::size_t)
        {
            if (error)
                return self->leave();
            auto bytes = beast::buffers_to_string (self->incoming.data());
            self->incoming.clear();
            self->hub.received (self, self->stream.got_binary(), std::move (bytes));
            self->read();
        });
    }

    void writeNext()
    {
        stream.binary (outgoing.front().binary);
        stream.async_write (net::buffer (outgoing.front().bytes),
                            [self = shared_from_this()] (beast::error_code error, std::size_t)
        {
            if (error)
                return self->leave();
            self->outgoing.pop_front();
            if (! self->outgoing.empty())
                self->writeNext();
            else if (self->closing)
                self->closeNow();
        });
    }

    void closeNow()
    {
        stream.async_close (websocket::close_code::normal, [self = shared_from_this()] (beast::error_code)
        {
            self->leave();
        });
    }

    void leave()
    {
        if (std::exchange (gone, true))
            return;
        hub.left (shared_from_this());
    }

    Hub& hub;
    websocket::stream<beast::tcp_stream> stream;
    beast::flat_buffer incoming;
    std::deque<Outgoing> outgoing;
    bool closing = false;
    bool gone = false;
};

struct Room
{
    MemberPtr producer;
    MemberPtr artist;
    std::set<juce::String> tickets;   // accepted in place of a token, once each
    // The UDP side (endpoint, identities, direct-path keys) will live here.

    MemberPtr& seat (Side side) { return side == Side::producer ? producer : artist; }
    MemberPtr& otherSeat (Side side) { return side == Side::producer ? artist : producer; }
    bool isEmpty() const { return producer == nullptr && artist == nullptr; }
};
} // namespace

//==============================================================================
struct Relay::Impl final : Hub
{
    Impl (const std::string& host, std::uint16_t port)
        : acceptor (io, tcp::endpoint (net::ip::make_address (host), port))
    {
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
            case Side::artist:   return report ("text", *member, { { "text", message } });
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
        member->sendText (welcome (other != nullptr));
        if (other != nullptr)
            other->sendText (object ({ { "peer", true } }));

        // Whether credentials came, never what they were.
        const bool hasTicket = request.hasProperty ("ticket");
        const bool hasToken = request.hasProperty ("token");
        report ("join", *member, { { "moves", request["moves"] }, { "who", request["who"] }, { "name", request["name"] },
                                   { "has_ticket", hasTicket }, { "has_token", hasToken } });
        log (*member, juce::String ("joined") + (hasTicket ? " with a ticket" : hasToken ? " with a token" : ""));
    }

    // The relay's UDP endpoint will be added here once the relay has a UDP side.
    static juce::String welcome (bool peerPresent)
    {
        return object ({ { "ok", true }, { "peer", peerPresent } });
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
};

//==============================================================================
Relay::Relay (const std::string& host, std::uint16_t port) : impl (std::make_unique<Impl> (host, port))
{
    impl->accept();
}

Relay::~Relay() = default;

std::uint16_t Relay::port() const
{
    return impl->acceptor.local_endpoint().port();
}

void Relay::run()
{
    impl->io.run();
}

} // namespace devstack
