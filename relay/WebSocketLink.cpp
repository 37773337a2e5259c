// The only place in the app that includes Boost.Beast: one connection's network side.

#include "relay/WebSocketImpl.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <chrono>

namespace ln
{

namespace
{
namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = net::ssl;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Connection = WebSocket::Impl::Connection;
using Clock = std::chrono::steady_clock;

// Applies to each stage by itself: resolving, connecting, the TLS handshake and the WebSocket
// handshake. A wss connection may thus take about 40 seconds to open.
constexpr auto timeLimitBeforeUpgrade = std::chrono::seconds (10);
constexpr std::size_t receiveBufferSize = 65536;
// 8 MiB, counted over all the pieces of one message.
constexpr std::size_t largestMessage = 8388608;

// The text must not be empty, because sendFinished takes an empty one as success; an error without
// a message is given by its number.
juce::String describe (const beast::error_code& error)
{
    const auto text = juce::String (error.message()).trim();
    return text.isNotEmpty() ? text : "network error " + juce::String (error.value());
}

bool isIpAddress (const juce::String& host)
{
    // Only parses the text; no name is looked up.
    beast::error_code error;
    net::ip::make_address (host.toStdString(), error);
    return ! error;
}

// The Host header names the port only when it is not the scheme's own.
std::string hostHeader (const WebSocket::Address& address)
{
    const auto defaultPort = address.secure ? 443 : 80;
    return (address.port == defaultPort ? address.host : address.host + ":" + juce::String (address.port)).toStdString();
}

// One connection over plain TCP or TLS, chosen at compile time. Its handlers all run on the thread
// that called run, so its members need no lock; other threads come in only through startSending,
// which posts, and stop. The handlers capture this, so the link must outlive run.
template <bool secure>
class BeastLink final : public WebSocketLink
{
public:
    using Layer = std::conditional_t<secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

    BeastLink (Connection& connectionToUse, WebSocket::Address addressToUse)
        : connection (connectionToUse), address (std::move (addressToUse))
    {
        if constexpr (secure)
        {
            // Comes before the stream, because an SSL session takes its settings from the context
            // when it is created. That is why stream is an optional, filled in here.
            prepareTrust();
            stream.emplace (io, tls);
            prepareServerCheck();
        }
        else
        {
            stream.emplace (io);
        }
    }

    void startSending (Outgoing message) override
    {
        net::post (io, [this, message = std::move (message)]() mutable
        {
            // async_write only refers to the bytes, so they must stay in a member until it
            // completes. One slot is enough because runWriter waits for sendFinished before it
            // starts the next message.
            sendingNow = std::move (message);
            stream->binary (sendingNow.binary);
            stream->async_write (net::buffer (sendingNow.bytes), [this] (beast::error_code error, std::size_t)
            {
                connection.sendFinished (error ? describe (error) : juce::String());
            });
        });
    }

    // Makes run return without calling the handlers still pending, so an unfinished send is not
    // reported.
    void stop() override { io.stop(); }

    void run()
    {
        // Gives io its first work; run would return at once without any.
        resolve();
        io.run();
    }

private:
    void prepareTrust()
    {
        SSL_CTX_set_min_proto_version (tls.native_handle(), TLS1_2_VERSION);
        // Makes the handshake fail when the server's certificate is not accepted.
        tls.set_verify_mode (ssl::verify_peer);
        if (connection.options.trustedAuthorities == juce::File())
            tls.set_default_verify_paths();
        else
            tls.load_verify_file (connection.options.trustedAuthorities.getFullPathName().toStdString());
    }

    // SNI and the host-name check; an address given as an IP is checked against the certificate's IPs.
    void prepareServerCheck()
    {
        auto* session = stream->next_layer().native_handle();
        const auto host = address.host.toStdString();
        if (isIpAddress (address.host))
        {
            X509_VERIFY_PARAM_set1_ip_asc (SSL_get0_param (session), host.c_str());
        }
        else
        {
            SSL_set_tlsext_host_name (session, host.c_str());
            SSL_set1_host (session, host.c_str());
        }
    }

    auto& socketLayer() { return beast::get_lowest_layer (*stream); }

    void fail (const beast::error_code& error) { connection.lost (describe (error)); }

    void resolve()
    {
        // The resolver has no time limit of its own, so a timer cancels it. The flag then tells
        // that cancellation apart from other errors, so that it is reported as a timeout.
        resolveTimer.expires_after (timeLimitBeforeUpgrade);
        resolveTimer.async_wait ([this] (beast::error_code error)
        {
            // Cancelling the timer also calls this handler, with an error; only a real expiry may
            // cancel the resolver.
            if (! error)
            {
                resolveTimedOut = true;
                resolver.cancel();
            }
        });

        resolver.async_resolve (address.host.toStdString(), std::to_string (address.port),
                                [this] (beast::error_code error, tcp::resolver::results_type endpoints)
        {
            resolveTimer.cancel();
            if (error)
                return fail (resolveTimedOut ? net::error::timed_out : error);
            connect (endpoints);
        });
    }

    void connect (const tcp::resolver::results_type& endpoints)
    {
        socketLayer().expires_after (timeLimitBeforeUpgrade);
        socketLayer().async_connect (endpoints, [this] (beast::error_code error, const tcp::endpoint&)
        {
            if (error)
                return fail (error);
            // Small messages (acknowledgements, beat chunks) must not wait for the peer's delayed ACK.
            socketLayer().socket().set_option (tcp::no_delay (true), error);
            if constexpr (secure)
                shakeHandsTls();
            else
                shakeHandsWebSocket();
        });
    }

    void shakeHandsTls()
    {
        socketLayer().expires_after (timeLimitBeforeUpgrade);
        stream->next_layer().async_handshake (ssl::stream_base::client, [this] (beast::error_code error)
        {
            if (error)
                return connection.lost (describeTlsFailure (error));
            shakeHandsWebSocket();
        });
    }

    // The library's text says only that verification failed; OpenSSL knows why.
    juce::String describeTlsFailure (const beast::error_code& error)
    {
        const auto result = SSL_get_verify_result (stream->next_layer().native_handle());
        if (result == X509_V_OK)
            return describe (error);
        return describe (error) + ": " + X509_verify_cert_error_string (result);
    }

    void shakeHandsWebSocket()
    {
        // The limit set for the previous stage would otherwise stay in force and cut the open
        // connection after 10 seconds. From here the WebSocket layer keeps its own time.
        socketLayer().expires_never();

        websocket::stream_base::timeout limits;
        limits.handshake_timeout = timeLimitBeforeUpgrade;
        // Silence is watched by checkSilence instead.
        limits.idle_timeout = websocket::stream_base::none();
        limits.keep_alive_pings = false;
        stream->set_option (limits);
        const auto subprotocol = connection.options.subprotocol;
        stream->set_option (websocket::stream_base::decorator ([subprotocol] (websocket::request_type& request)
        {
            request.set (beast::http::field::user_agent, "Lumenook");
            if (! subprotocol.empty())
                request.set (beast::http::field::sec_websocket_protocol, subprotocol);
        }));
        stream->read_message_max (0);   // the limit is ours, counted below
        stream->auto_fragment (false);  // each message leaves as one frame, a take piece too

        stream->async_handshake (response, hostHeader (address), address.path.toStdString(),
                                 [this] (beast::error_code error)
        {
            // Looked at before error, because a refusal such as a 403 sets that as well, with a
            // text that does not give the status.
            const auto status = response.result_int();
            if (status != 0 && status != 101)
                return connection.lost ("the server refused the connection (HTTP " + juce::String (status) + ")");
            if (error)
                return fail (error);
            // When the owner has closed meanwhile, no further work is started, and run comes to
            // its end.
            if (! connection.markUpgraded())
                return;
            watchSilence();
            receive();
        });
    }

    void receive()
    {
        // Reads a piece, not a whole message: one of 150000 bytes takes at least three reads, for
        // example 65536, 65536 and 18928, and is delivered after the last.
        stream->async_read_some (net::buffer (buffer), [this] (beast::error_code error, std::size_t received)
        {
            if (error == websocket::error::closed)
                return connection.lost ("the connection was closed");
            if (error)
                return fail (error);

            heard();
            message.append (buffer.data(), received);
            // Checked after each piece, so message can pass the limit by one buffer at most.
            if (message.size() > largestMessage)
                return connection.lost ("a message was too big");

            // The exchange leaves message empty for the next one.
            if (stream->is_message_done())
                connection.deliver (stream->got_binary(), std::exchange (message, {}));
            receive();
        });
    }

    // Beast's own keep-alive pings at fixed intervals whatever the traffic; this pings only after a
    // silence, and any frame at all, a pong included, ends the silence.
    void watchSilence()
    {
        // Beast calls this only while a read is in progress, so pongs are noticed because receive
        // always starts another read.
        stream->control_callback ([this] (websocket::frame_type, beast::string_view) { heard(); });
        heard();
        checkSilenceAt (lastHeard + connection.options.silenceLimit);
    }

    // Leaves the timer alone, which keeps it cheap for every frame; checkSilence works out the new
    // deadline when the timer fires. Clearing pingedAt starts the whole cycle again.
    void heard()
    {
        lastHeard = Clock::now();
        pingedAt.reset();
    }

    void checkSilenceAt (Clock::time_point when)
    {
        silenceTimer.expires_at (when);
        silenceTimer.async_wait ([this] (beast::error_code error)
        {
            if (! error)
                checkSilence();
        });
    }

    // With a limit of 15 s and the last frame at 10 s, the check at 15 s finds the deadline at 25
    // s and waits on. At 25 s it pings and sets the next check for 40 s, when the connection is
    // lost unless something was heard.
    void checkSilence()
    {
        const auto limit = connection.options.silenceLimit;
        const auto now = Clock::now();
        const auto deadline = pingedAt.value_or (lastHeard) + limit;
        if (now < deadline)
            return checkSilenceAt (deadline);
        if (pingedAt.has_value())
            return connection.lost ("the server stopped answering");

        ping();
        // Set even when ping held back because an earlier one is pending, so that the time to the
        // loss runs all the same.
        pingedAt = now;
        checkSilenceAt (now + limit);
    }

    // One ping at a time: a send that the silent peer no longer drains may hold the last one back.
    void ping()
    {
        if (std::exchange (pinging, true))
            return;
        stream->async_ping ({}, [this] (beast::error_code) { pinging = false; });
    }

    Connection& connection;
    const WebSocket::Address address;
    // Declared before the resolver, the timers and the stream, which are built on it and must be
    // destroyed before it; tls likewise comes before the stream.
    net::io_context io;
    ssl::context tls { ssl::context::tls_client };
    tcp::resolver resolver { io };
    net::steady_timer resolveTimer { io };
    bool resolveTimedOut = false;
    net::steady_timer silenceTimer { io };
    Clock::time_point lastHeard;
    std::optional<Clock::time_point> pingedAt;
    bool pinging = false;
    std::optional<websocket::stream<Layer>> stream;
    websocket::response_type response;
    std::array<char, receiveBufferSize> buffer;
    std::string message;
    Outgoing sendingNow;
};

template <bool secure>
void runLink (const std::shared_ptr<Connection>& connection, const WebSocket::Address& address)
{
    auto link = std::make_shared<BeastLink<secure>> (*connection, address);
    // False when the connection was closed while the link was being built; the link is then never
    // run.
    if (connection->attach (link))
        link->run();
    // Stops the writer from picking up a link that no longer runs. If it already holds one, the
    // loss reported by runWebSocketLink ends its wait.
    connection->detach();
}
} // namespace

void runWebSocketLink (const std::shared_ptr<Connection>& connection, const WebSocket::Address& address)
{
    // Spares the TLS set-up when the owner closed before this thread began.
    if (connection->isClosed())
        return;

    // Setting up trust may throw, for instance on a PEM file that cannot be read, and so may a
    // handler inside run. An exception leaving the thread would end the process, so it becomes a
    // loss.
    try
    {
        if (address.secure)
            runLink<true> (connection, address);
        else
            runLink<false> (connection, address);
    }
    catch (const std::exception& e)
    {
        connection->lost (juce::String (e.what()).trim());
    }

    // The writer waits for the connection to end; make sure it does, even when the network side
    // ran out of work without a loss. After a close or a reported loss this does nothing.
    connection->lost ("the connection ended");
}

} // namespace ln
