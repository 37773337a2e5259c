/*
 * Lets tests see and send the exact bytes of HTTP exchanges. On the server each connection goes
 * through accept, an optional TLS handshake, reading one whole request, recording it, and then the
 * reply or silence. All these handlers run on one thread, and each holds a shared pointer that
 * keeps its stream alive between steps. The recorded requests are also read by the test's thread,
 * so a mutex guards them. The client gathers what it receives in one string that grows across
 * calls.
 */
#include "tests/account/support/RawHttp.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <sys/socket.h>

#include <mutex>
#include <thread>

namespace ln::test
{

namespace
{
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

std::size_t contentLengthOf (const std::string& head)
{
    const auto lower = juce::String (head).toLowerCase();
    // The leading line break ties the match to the start of a header line, so "X-Content-Length:"
    // is not taken for it. The marker is 17 characters long, which is where the number begins.
    // Without the header the body counts as empty.
    const auto at = lower.indexOf ("\r\ncontent-length:");
    return at < 0 ? 0 : (std::size_t) lower.substring (at + 17).getLargeIntValue();
}
} // namespace

struct RawServer::Impl
{
    explicit Impl (Behaviour b) : behaviour (std::move (b))
    {
        if (behaviour.tls)
        {
            tls.emplace (ssl::context::tls_server);
            tls->use_certificate_chain_file (behaviour.tls->certificate.getFullPathName().toStdString());
            tls->use_private_key_file (behaviour.tls->privateKey.getFullPathName().toStdString(), ssl::context::pem);
        }
        // An accept must be pending before the thread starts, as run() returns at once when there
        // is no work.
        accept();
        thread = std::thread ([this] { io.run(); });
    }

    ~Impl()
    {
        // Stopping makes run() return with operations still pending. The join comes next because
        // the handlers use members that are about to be destroyed.
        io.stop();
        thread.join();
    }

    void accept()
    {
        acceptor.async_accept ([this] (error_code error, tcp::socket socket)
        {
            if (error)
                return;
            if (tls)
                startTls (std::move (socket));
            else
                serve (std::make_shared<tcp::socket> (std::move (socket)));
            // Asks for the next connection without waiting for this one's request, so a slow or
            // silent client does not block others.
            accept();
        });
    }

    void startTls (tcp::socket socket)
    {
        auto stream = std::make_shared<ssl::stream<tcp::socket>> (std::move (socket), *tls);
        stream->async_handshake (ssl::stream_base::server, [this, stream] (error_code error)
        {
            // After a failed handshake nobody holds the stream any more, so the connection closes
            // and no request is recorded.
            if (! error)
                serve (stream);
        });
    }

    template <typename Stream>
    void serve (std::shared_ptr<Stream> stream)
    {
        auto bytes = std::make_shared<std::string>();
        net::async_read_until (*stream, net::dynamic_buffer (*bytes), "\r\n\r\n",
                               [this, stream, bytes] (error_code error, std::size_t headLength)
        {
            if (error)
                return;
            // The first read may already have taken part of the body. With a head of 100 bytes, a
            // length of 20 and 108 bytes read, 12 are missing. The comparison keeps the unsigned
            // subtraction from wrapping when more has arrived than was announced.
            const auto whole = headLength + contentLengthOf (bytes->substr (0, headLength));
            const auto missing = whole > bytes->size() ? whole - bytes->size() : 0;
            net::async_read (*stream, net::dynamic_buffer (*bytes), net::transfer_exactly (missing),
                             [this, stream, bytes] (error_code readError, std::size_t)
            {
                if (! readError)
                    answer (stream, *bytes);
            });
        });
    }

    template <typename Stream>
    void answer (std::shared_ptr<Stream> stream, const std::string& request)
    {
        {
            // Recorded before the reply goes out, so a client that has its answer will find its
            // request in the list.
            const std::lock_guard<std::mutex> guard (lock);
            received.push_back (request);
        }
        // Keeping the stream here keeps the connection open; dropping the last pointer would close
        // it.
        if (behaviour.reply.empty())
            return held.push_back (stream);
        // The buffer only refers to the reply, which lives in this object and so outlasts the
        // write.
        net::async_write (*stream, net::buffer (behaviour.reply), [stream] (error_code, std::size_t)
        {
            error_code ignored;
            // The end of the connection marks the end of the answer, so each connection serves one
            // request. The client may have gone already, hence the ignored error.
            stream->lowest_layer().shutdown (tcp::socket::shutdown_both, ignored);
        });
    }

    Behaviour behaviour;
    net::io_context io;
    // Port 0 lets the system pick a free one, which url() reads back. The address depends on the
    // behaviour, so that member has to be declared first.
    tcp::acceptor acceptor { io, tcp::endpoint (net::ip::make_address (behaviour.everyAddress ? "0.0.0.0" : "127.0.0.1"), 0) };
    std::optional<ssl::context> tls;
    // Plain and TLS streams share this list, so their type is erased. Only the server's thread
    // touches it, which is why it needs no lock.
    std::vector<std::shared_ptr<void>> held;
    mutable std::mutex lock;
    std::vector<std::string> received;
    std::thread thread;
};

RawServer::RawServer (Behaviour behaviour) : impl (std::make_unique<Impl> (std::move (behaviour))) {}
// Only the pointer moves. The handlers' captured address of the Impl stays valid.
RawServer::RawServer (RawServer&&) noexcept = default;
RawServer::~RawServer() = default;

juce::String RawServer::url (const juce::String& pathAndQuery, const juce::String& host) const
{
    return juce::String (impl->tls ? "https" : "http") + "://" + host + ":"
         + juce::String (impl->acceptor.local_endpoint().port()) + pathAndQuery;
}

std::vector<std::string> RawServer::requests() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->received;
}

int closedPort()
{
    net::io_context io;
    // The port is bound only to learn a free number and is released on return.
    tcp::acceptor acceptor (io, tcp::endpoint (net::ip::make_address ("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

RawClient::RawClient (int port)
{
    socket.connect ("127.0.0.1", port, 2000);
}

void RawClient::send (const std::string& bytes)
{
    socket.write (bytes.data(), (int) bytes.size());
}

std::string RawClient::receiveUntil (const std::string& marker)
{
    // Searches everything received since the client was made, so a marker that came in with an
    // earlier call returns at once.
    return receiveWhile ([&] { return received.find (marker) == std::string::npos; });
}

std::string RawClient::receiveAll()
{
    return receiveWhile ([] { return true; });
}

std::string RawClient::receiveWhile (const std::function<bool()>& wanting)
{
    char chunk[4096];
    // One limit for the whole call, not for each chunk.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (wanting() && juce::Time::getMillisecondCounter() < end)
    {
        // Waits in short slices, so the time limit is still noticed when nothing arrives.
        const auto ready = socket.waitUntilReady (true, 100);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        // Takes what is there without waiting for a full chunk; zero or less means closed or
        // failed.
        const auto got = socket.read (chunk, sizeof (chunk), false);
        if (got <= 0)
            break;
        received.append (chunk, (std::size_t) got);
    }
    return received;
}

void RawClient::finishSending()
{
    ::shutdown (socket.getRawSocketHandle(), SHUT_WR);
}

std::string rawExchange (int port, const std::string& bytes)
{
    RawClient client (port);
    client.send (bytes);
    client.finishSending();
    return client.receiveAll();
}

int statusOf (const std::string& rawAnswer)
{
    const juce::String firstLine (rawAnswer.substr (0, rawAnswer.find ("\r\n")));
    // In "HTTP/1.1 404 Not Found" the digits start at index 9. Any other version prefix gives 0.
    return firstLine.startsWith ("HTTP/1.1 ") ? firstLine.substring (9, 12).getIntValue() : 0;
}

} // namespace ln::test
