/*
 * Serves HTTP with Boost.Beast through asynchronous steps that all run on the thread calling run.
 * The acceptor makes one Connection per socket, which reads a header, then the body, passes the
 * request to the shared answerer and writes the reply, then starts over or closes. Since the
 * answerer runs inside a handler, a slow one holds up the other connections too. A connection has
 * one operation pending at a time, so its buffer, parser and reply need no locking.
 */
#include "devstack/web/HttpServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <iostream>
#include <optional>

namespace devstack::web
{

namespace
{
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Has to be set on each parser, as Beast's own limit for request bodies is far lower, at 1 MiB.
constexpr std::uint64_t largestBody = 256 * 1024 * 1024;   // take uploads
// The deadline is set when a step starts and is not moved by arriving bytes: a whole body or a
// whole reply has to pass within it.
constexpr auto idleLimit = std::chrono::seconds (30);

void logAnswer (const std::string& method, const std::string& path, int status)
{
    std::cout << method << " " << path << " " << status << std::endl;
}

// Errors other than an oversized body or header count as malformed requests.
int statusForUnreadable (const beast::error_code& error)
{
    if (error == http::error::body_limit)
        return 413;
    if (error == http::error::header_limit)
        return 431;
    return 400;
}

// Endings that get no reply and no log line: the client has left, the deadline has passed or the
// operation was cancelled.
bool isQuietEnd (const beast::error_code& error)
{
    return error == http::error::end_of_stream || error == net::error::eof
        || error == net::error::connection_reset || error == beast::error::timeout
        || error == net::error::operation_aborted;
}

Request requestFrom (const http::request<http::string_body>& message)
{
    const std::string target (message.target());
    // "/api/booth?code=X" gives the path "/api/booth" and the query "code=X". Without a "?" the
    // position is npos, and substr returns the whole target.
    const auto question = target.find ('?');

    Request request;
    request.method = std::string (message.method_string());
    request.path = target.substr (0, question);
    request.query = question == std::string::npos ? decltype (request.query)() : parseQuery (target.substr (question + 1));
    request.authorization = std::string (message[http::field::authorization]);
    request.body = message.body();
    return request;
}

// Lives as long as a pending handler holds its shared pointer. When a handler returns without
// starting another operation, the last pointer goes and the socket with it. That is why the
// handlers capture self instead of this.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection (tcp::socket socket, const HttpServer::Answerer& answererToUse)
        : answerer (answererToUse), stream (std::move (socket))
    {
    }

    // Kept out of the constructor, because shared_from_this works only once make_shared has taken
    // ownership.
    void start() { readHeader(); }

private:
    void readHeader()
    {
        // A Beast parser reads a single message, so each request gets a new one. The buffer is
        // kept, since it may already hold the first bytes of the next request.
        parser.emplace();
        parser->body_limit (largestBody);
        stream.expires_after (idleLimit);
        http::async_read_header (stream, buffer, *parser, [self = shared_from_this()] (beast::error_code error, std::size_t)
        {
            if (error)
                return self->unreadable (error);
            if (beast::iequals (self->parser->get()[http::field::expect], "100-continue"))
                return self->sendContinue();
            self->readBody();
        });
    }

    // Lets a client that waits for permission send its body at once.
    void sendContinue()
    {
        // Held in a member because async_write uses the message until its handler runs.
        interim = { http::status::continue_, parser->get().version() };
        http::async_write (stream, interim, [self = shared_from_this()] (beast::error_code error, std::size_t)
        {
            if (error)
                return self->close();
            self->readBody();
        });
    }

    void readBody()
    {
        stream.expires_after (idleLimit);
        // Continues with the parser that already holds the header, so the body is added to the
        // same message.
        http::async_read (stream, buffer, *parser, [self = shared_from_this()] (beast::error_code error, std::size_t)
        {
            if (error)
                return self->unreadable (error);
            self->answer();
        });
    }

    void answer()
    {
        const auto& message = parser->get();
        auto request = requestFrom (message);
        // Copied for the log line, since the request is moved into the answerer.
        const auto method = request.method, path = request.path;

        Response response;
        try
        {
            response = answerer (std::move (request));
        }
        catch (const std::exception&)
        {
            // An exception from a handler costs this one request a 500; the connection and the
            // server go on.
            response = { 500, "application/json", "{\"error\":\"internal\"}" };
        }
        logAnswer (method, path, response.silent ? 0 : response.status);
        // The timeout set in readHeader counts as a quiet end, so the connection then closes
        // without a reply. The log shows status 0 for such a request.
        if (response.silent)
            return readHeader();   // nothing more comes, so this waits out the idle limit
        send (response, message.version(), message.keep_alive());
    }

    void unreadable (const beast::error_code& error)
    {
        if (isQuietEnd (error))
            return close();
        const auto status = statusForUnreadable (error);
        logAnswer ("-", "-", status);
        // 11 stands for HTTP/1.1. The connection is not kept, because after a parsing error the
        // start of the next request cannot be found.
        send ({ status, "application/json", "{\"error\":\"unreadable request\"}" }, 11, false);
    }

    void send (const Response& response, unsigned version, bool keepAlive)
    {
        reply = {};
        reply.version (version);
        reply.result (static_cast<unsigned> (response.status));
        reply.set (http::field::content_type, response.contentType);
        // The default cutAfter is npos, which is never below the body's size, so ordinary replies
        // go out whole.
        const auto cut = response.cutAfter < response.body.size();
        reply.body() = cut ? response.body.substr (0, response.cutAfter) : response.body;
        // A cut reply has to end the connection, or the client would take the next reply for the
        // rest of this body.
        reply.keep_alive (keepAlive && ! cut);
        reply.prepare_payload();
        // Must follow prepare_payload, which sets the length of the shortened body. With 1000
        // bytes and a cut after 300, the header announces 1000 and 300 are sent.
        if (cut)
            reply.content_length (response.body.size());
        stream.expires_after (idleLimit);

        http::async_write (stream, reply, [self = shared_from_this(), keepAlive = reply.keep_alive()] (beast::error_code error, std::size_t)
        {
            if (error || ! keepAlive)
                return self->close();
            self->readHeader();
        });
    }

    void close()
    {
        // The client may have gone already, so a failing shutdown is of no interest.
        beast::error_code ignored;
        stream.socket().shutdown (tcp::socket::shutdown_send, ignored);
        stream.close();
    }

    // Refers to the answerer inside Impl, which run fills before the first connection is accepted.
    const HttpServer::Answerer& answerer;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    http::response<http::empty_body> interim;
    http::response<http::string_body> reply;
};
} // namespace

struct HttpServer::Impl
{
    Impl (const std::string& host, std::uint16_t port)
        : acceptor (io, tcp::endpoint (net::ip::make_address (host), port))
    {
    }

    void accept()
    {
        acceptor.async_accept ([this] (beast::error_code error, tcp::socket socket)
        {
            // A failed accept drops only that socket; accepting continues either way.
            if (! error)
                std::make_shared<Connection> (std::move (socket), answerer)->start();
            accept();
        });
    }

    // Declared before the acceptor, which is constructed from it and must be destroyed first.
    net::io_context io;
    tcp::acceptor acceptor;
    Answerer answerer;
};

HttpServer::HttpServer (const std::string& host, std::uint16_t port)
    : impl (std::make_unique<Impl> (host, port))
{
}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpServer::~HttpServer() = default;

std::uint16_t HttpServer::port() const
{
    // Asks the socket itself, so after binding to port 0 this gives the port the system chose.
    return impl->acceptor.local_endpoint().port();
}

void HttpServer::run (Answerer answerer)
{
    // The answerer has to be in place before accepting starts. io.run then keeps going, as accept
    // always leaves another accept pending.
    impl->answerer = std::move (answerer);
    impl->accept();
    impl->io.run();
}

} // namespace devstack::web
