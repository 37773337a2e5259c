/*
 * Runs a scripted WebSocket server on one io thread. Each accepted socket, after a TLS handshake
 * if one is configured, gets a session that reads the upgrade request itself, records it, then
 * refuses, holds or accepts it; after that come the greeting, the scripted ending and a read loop.
 * Calls from the test reach that thread in two ways: recorded results and the release flag go
 * through a mutex, while sends and drops are posted to the io context. Sessions stay alive only
 * through their pending handlers, and the server keeps just a weak pointer to the newest.
 */
#include "tests/relay/support/TestServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <boost/asio/steady_timer.hpp>

#include <deque>
#include <mutex>
#include <thread>

namespace ln::test
{

namespace
{
namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// Hides the stream type, so that one pointer can lead to a plain or a TLS session.
struct Session
{
    virtual ~Session() = default;
    virtual void send (Frame) = 0;
    virtual void drop() = 0;
};
} // namespace

struct TestServer::Impl
{
    explicit Impl (Behaviour behaviourToUse) : behaviour (std::move (behaviourToUse))
    {
        if (behaviour.tls.has_value())
        {
            tls.use_certificate_chain_file (behaviour.tls->certificate.getFullPathName().toStdString());
            tls.use_private_key_file (behaviour.tls->privateKey.getFullPathName().toStdString(), ssl::context::pem);
        }
        // The first accept must be queued before the thread starts: run() returns as soon as the
        // io context has no work. The certificate is loaded earlier still, since a client may
        // connect from here on.
        accept();
        thread = std::thread ([this] { io.run(); });
    }

    ~Impl()
    {
        // Stopping leaves pending handlers unrun. The join must come before the members go,
        // because a running handler still uses them.
        io.stop();
        thread.join();
    }

    void accept();
    template <typename Layer> void serve (std::shared_ptr<websocket::stream<Layer>>);

    // Never changes after construction, so the io thread reads it without the lock. It stands
    // first because the acceptor's initialiser below needs it.
    const Behaviour behaviour;
    net::io_context io;
    ssl::context tls { ssl::context::tls_server };
    // Port 0 lets the system choose. This constructor also binds and listens, so port() is valid
    // as soon as the server exists.
    tcp::acceptor acceptor { io, tcp::endpoint (net::ip::make_address (behaviour.everyAddress ? "0.0.0.0" : "127.0.0.1"), 0) };
    std::thread thread;

    // Guards the members below it, which the io thread and the test's threads share.
    mutable std::mutex lock;
    bool upgradeReleased = false;
    int upgradeRequests = 0;
    int endedConnections = 0;
    int pingsReceived = 0;
    std::string lastTarget, lastHostHeader;
    std::vector<Frame> received;
    std::weak_ptr<Session> newest;
};

namespace
{
// One connection, from its upgrade request to its end. Everything here runs on the io thread,
// apart from the outer part of send() and drop(), so the queue and the flags need no lock.
template <typename Layer>
class ServerSession final : public Session, public std::enable_shared_from_this<ServerSession<Layer>>
{
public:
    ServerSession (TestServer::Impl& serverToUse, std::shared_ptr<websocket::stream<Layer>> streamToUse)
        : server (serverToUse), stream (std::move (streamToUse))
    {
    }

    void start()
    {
        // Raises the limit on one message to 64 MiB, above Beast's default of 16 MiB; a larger one
        // ends the read with an error.
        stream->read_message_max (64 * 1024 * 1024);
        http::async_read (stream->next_layer(), buffer, request,
                          [self = this->shared_from_this()] (beast::error_code error, std::size_t)
        {
            if (error)
                return self->end();
            // Recorded before it is answered, so a test that has seen the answer also finds the
            // request counted.
            self->recordRequest();
            self->answerRequest();
        });
    }

    void send (Frame frame) override
    {
        // A Beast stream must not be used from two threads at once, so the frame is handed over to
        // the io thread.
        net::post (server.io, [self = this->shared_from_this(), frame = std::move (frame)]() mutable
        {
            self->outgoing.push_back (std::move (frame));
            // A frame stays in the queue while it is being written, so a size of 1 means that no
            // write is under way. With 2 or more, the running write's handler carries on with the
            // next.
            if (self->outgoing.size() == 1)
                self->writeNext();
        });
    }

    void drop() override
    {
        net::post (server.io, [self = this->shared_from_this()]
        {
            // Closes the socket with no close frame, so the client sees a lost connection. The
            // pending read then fails and calls end().
            beast::get_lowest_layer (*self->stream).close();
        });
    }

private:
    void recordRequest()
    {
        std::lock_guard<std::mutex> guard (server.lock);
        ++server.upgradeRequests;
        server.lastTarget = std::string (request.target());
        server.lastHostHeader = std::string (request[http::field::host]);
    }

    void answerRequest()
    {
        if (server.behaviour.refuseWithStatus != 0)
            return refuse();

        if (server.behaviour.holdUpgrade)
            return upgradeOnceReleased();
        upgrade();
    }

    void upgradeOnceReleased()
    {
        {
            std::lock_guard<std::mutex> guard (server.lock);
            // upgrade() starts here with the mutex still held, so it must not lock it directly;
            // its handlers do so later, from the io loop.
            if (server.upgradeReleased)
                return upgrade();
        }
        // Looks again every 5 ms. The timer's handler holds the session, which has no other work
        // pending and would otherwise be destroyed.
        holdTimer.expires_after (std::chrono::milliseconds (5));
        holdTimer.async_wait ([self = this->shared_from_this()] (beast::error_code) { self->upgradeOnceReleased(); });
    }

    void refuse()
    {
        auto answer = std::make_shared<http::response<http::string_body>> (
            static_cast<http::status> (server.behaviour.refuseWithStatus), request.version());
        answer->body() = "not for you";
        answer->prepare_payload();
        // The handler captures the answer because async_write only refers to it, and it must live
        // until the write is done.
        http::async_write (stream->next_layer(), *answer,
                           [self = this->shared_from_this(), answer] (beast::error_code, std::size_t)
        {
            beast::get_lowest_layer (*self->stream).close();
            // Called by hand, since a refused connection has no read loop that would notice the
            // close.
            self->end();
        });
    }

    void upgrade()
    {
        // Captures a plain this: the stream keeps the callback and the session keeps the stream,
        // so a shared pointer would form a cycle and never let go. Beast calls it while a read is
        // running and answers pings itself.
        stream->control_callback ([this] (websocket::frame_type kind, beast::string_view)
        {
            std::lock_guard<std::mutex> guard (server.lock);
            server.pingsReceived += kind == websocket::frame_type::ping ? 1 : 0;
        });
        stream->async_accept (request, [self = this->shared_from_this()] (beast::error_code error)
        {
            if (error)
                return self->end();
            {
                std::lock_guard<std::mutex> guard (self->server.lock);
                // Set before the greeting goes out, so that a client's test that has received it
                // can already send to this session.
                self->server.newest = self;
            }
            for (const auto& frame : self->server.behaviour.greeting)
                self->outgoing.push_back (frame);
            // Counts only the greeting frames, so that frames sent by the test, which queue behind
            // them, do not delay the scripted ending.
            self->greetingLeft = self->outgoing.size();
            if (! self->outgoing.empty())
                self->writeNext();
            else
                self->afterGreeting();
            // Started even after a scripted drop: the read then fails at once, and that is what
            // counts the connection as ended.
            self->read();
        });
    }

    void afterGreeting()
    {
        switch (server.behaviour.afterGreeting)
        {
            case TestServer::AfterGreeting::stay:
                break;
            case TestServer::AfterGreeting::drop:
                beast::get_lowest_layer (*stream).close();
                break;
            case TestServer::AfterGreeting::closeFrame:
                // Begins the closing handshake, unlike drop. The read loop keeps running and ends
                // once the client has answered.
                stream->async_close (websocket::close_code::normal, [self = this->shared_from_this()] (beast::error_code) {});
                break;
        }
    }

    void writeNext()
    {
        // The stream keeps its text or binary setting between messages, so it is set anew for each
        // frame.
        stream->binary (outgoing.front().binary);
        stream->async_write (net::buffer (outgoing.front().bytes),
                             [self = this->shared_from_this()] (beast::error_code error, std::size_t)
        {
            // The unsent frame stays at the front, so later sends only join the queue and no new
            // write starts. Counting the end is left to the read loop.
            if (error)
                return;
            self->outgoing.pop_front();
            // With two greeting frames the count goes 2, 1, 0, and the ending runs once, at 0.
            // Later frames find 0 and skip it.
            if (self->greetingLeft > 0 && --self->greetingLeft == 0)
                self->afterGreeting();
            if (! self->outgoing.empty())
                self->writeNext();
        });
    }

    void read()
    {
        stream->async_read (incoming, [self = this->shared_from_this()] (beast::error_code error, std::size_t)
        {
            if (error)
                return self->end();
            {
                std::lock_guard<std::mutex> guard (self->server.lock);
                self->server.received.push_back ({ self->stream->got_binary(), beast::buffers_to_string (self->incoming.data()) });
            }
            // async_read appends to the buffer, so without this the next message would begin with
            // the last one.
            self->incoming.clear();
            self->read();
        });
    }

    void end()
    {
        // Counts a connection once, however many handlers report its end. One that fails before
        // its upgrade counts as well; a failed TLS handshake does not, as it never had a session.
        if (std::exchange (ended, true))
            return;
        std::lock_guard<std::mutex> guard (server.lock);
        ++server.endedConnections;
    }

    TestServer::Impl& server;
    std::shared_ptr<websocket::stream<Layer>> stream;
    beast::flat_buffer buffer, incoming;
    http::request<http::string_body> request;
    net::steady_timer holdTimer { server.io };
    std::deque<Frame> outgoing;
    std::size_t greetingLeft = 0;
    bool ended = false;
};

template <typename Layer>
void startSession (TestServer::Impl& server, std::shared_ptr<websocket::stream<Layer>> stream)
{
    // The pointer made here is gone after this line; the handler that start() registers keeps the
    // session alive.
    std::make_shared<ServerSession<Layer>> (server, std::move (stream))->start();
}
} // namespace

void TestServer::Impl::accept()
{
    acceptor.async_accept ([this] (beast::error_code error, tcp::socket socket)
    {
        // No new accept is queued after an error, so the server takes no more clients.
        if (error)
            return;

        if (! behaviour.tls.has_value())
        {
            startSession (*this, std::make_shared<websocket::stream<beast::tcp_stream>> (std::move (socket)));
        }
        else
        {
            using Secure = beast::ssl_stream<beast::tcp_stream>;
            auto stream = std::make_shared<websocket::stream<Secure>> (std::move (socket), tls);
            // Runs in the background, so a slow handshake does not hold up other clients. The
            // handler's copy of the pointer keeps the stream alive meanwhile.
            stream->next_layer().async_handshake (ssl::stream_base::server, [this, stream] (beast::error_code handshakeError)
            {
                if (! handshakeError)
                    startSession (*this, stream);
            });
        }
        accept();
    });
}

TestServer::Behaviour TestServer::Behaviour::greetingWith (std::vector<Frame> frames, AfterGreeting then)
{
    Behaviour behaviour;
    behaviour.greeting = std::move (frames);
    behaviour.afterGreeting = then;
    return behaviour;
}

TestServer::Behaviour TestServer::Behaviour::refusing (int status)
{
    Behaviour behaviour;
    behaviour.refuseWithStatus = status;
    return behaviour;
}

TestServer::Behaviour TestServer::Behaviour::holdingTheUpgrade()
{
    Behaviour behaviour;
    behaviour.holdUpgrade = true;
    return behaviour;
}

TestServer::Behaviour TestServer::Behaviour::secure (Tls tls)
{
    Behaviour behaviour;
    behaviour.tls = std::move (tls);
    return behaviour;
}

TestServer::Behaviour TestServer::Behaviour::onEveryAddress()
{
    Behaviour behaviour;
    behaviour.everyAddress = true;
    return behaviour;
}

TestServer::TestServer() : TestServer (Behaviour()) {}

TestServer::TestServer (Behaviour behaviour) : impl (std::make_unique<Impl> (std::move (behaviour))) {}
TestServer::~TestServer() = default;

int TestServer::port() const { return impl->acceptor.local_endpoint().port(); }

juce::String TestServer::url (const juce::String& host, const juce::String& path) const
{
    return juce::String (impl->behaviour.tls.has_value() ? "wss://" : "ws://") + host + ":" + juce::String (port()) + path;
}

// Holds two statements, so it must be the whole body of a function. The returned copy is made
// before the guard unlocks.
#define LN_READ_LOCKED(member) std::lock_guard<std::mutex> guard (impl->lock); return impl->member;
int TestServer::upgradeRequests() const           { LN_READ_LOCKED (upgradeRequests) }
int TestServer::endedConnections() const          { LN_READ_LOCKED (endedConnections) }
std::string TestServer::lastTarget() const        { LN_READ_LOCKED (lastTarget) }
std::string TestServer::lastHostHeader() const    { LN_READ_LOCKED (lastHostHeader) }
std::vector<Frame> TestServer::received() const   { LN_READ_LOCKED (received) }
int TestServer::pingsReceived() const             { LN_READ_LOCKED (pingsReceived) }
#undef LN_READ_LOCKED

void TestServer::releaseUpgrade()
{
    std::lock_guard<std::mutex> guard (impl->lock);
    // Stays set, so later connections are upgraded without waiting too.
    impl->upgradeReleased = true;
}

static std::shared_ptr<Session> newestOf (TestServer::Impl& impl)
{
    std::lock_guard<std::mutex> guard (impl.lock);
    // Null when no client has been upgraded yet or the newest session is gone; an older connection
    // that still lives is not used instead. Callers then do nothing.
    return impl.newest.lock();
}

void TestServer::send (Frame frame)
{
    if (auto session = newestOf (*impl))
        session->send (std::move (frame));
}

void TestServer::dropNewest()
{
    if (auto session = newestOf (*impl))
        session->drop();
}

} // namespace ln::test
