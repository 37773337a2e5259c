#pragma once

// One connection to the relay: a WebSocket that reads messages and hands them to the relay, and
// writes what the relay sends it, in order. Everything runs on the relay's one thread.

#include <juce_core/juce_core.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <memory>
#include <string>

namespace devstack::relaying
{
namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr std::size_t largestMessage = 16 * 1024 * 1024;

enum class Side { unknown, producer, artist, control };

inline const char* nameOf (Side side)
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


} // namespace devstack::relaying
