/*
 * Runs one connection at a time on two threads, one for the network link and one for the writer,
 * and brings their events to the owner. open raises the generation, makes a Connection and starts
 * both threads. Sends go into that Connection's queue, from which runWriter hands one message at a
 * time to the link and waits for sendFinished. Events come back through post, which drops those of
 * a generation that is no longer current. A Connection ends once, in close, which wakes the writer
 * and stops the link.
 */
#include "relay/WebSocketImpl.h"

#include <juce_events/juce_events.h>

#include <system_error>
#include <thread>

namespace ln
{

namespace
{
using Connection = WebSocket::Impl::Connection;

std::optional<int> parsePort (const juce::String& text)
{
    // Five digits at most keep getIntValue from overflowing; "99999" passes here and is refused by
    // the range check in parseAddress.
    if (text.isEmpty() || text.length() > 5 || ! text.containsOnly ("0123456789"))
        return std::nullopt;
    return text.getIntValue();
}

// Every delivery to the owner goes through here, so that nothing of an older generation,
// or of a WebSocket that is gone, reaches anyone.
template <typename Deliver>
void post (const std::weak_ptr<WebSocket::Impl>& weakImpl, std::uint32_t generation, bool here, Deliver deliver)
{
    if (here)
    {
        auto impl = weakImpl.lock();
        auto* owner = impl != nullptr && impl->generation == generation ? impl->owner.load() : nullptr;
        if (owner != nullptr)
            deliver (*owner);
        return;
    }

    juce::MessageManager::callAsync ([weakImpl, generation, deliver = std::move (deliver)]() mutable
    {
        // Checked when the callback runs, not when it was queued, so a close or open in between
        // still drops the event.
        auto impl = weakImpl.lock();
        if (impl != nullptr && impl->owner != nullptr && impl->generation == generation)
            deliver (*impl->owner.load());
    });
}

std::shared_ptr<Connection> takeCurrent (WebSocket::Impl& impl)
{
    // The exchange under the lock gives the connection to one caller only; it is then closed
    // without holding this lock.
    std::lock_guard<std::mutex> guard (impl.lock);
    return std::exchange (impl.current, nullptr);
}

void closeCurrent (WebSocket::Impl& impl)
{
    impl.openFlag = false;
    if (auto connection = takeCurrent (impl))
        connection->close();
}

// Joins the threads that have ended, or all of them; a thread that has said it is finished only
// has its last captures to release, so joining it does not wait.
void joinThreads (std::vector<ConnectionThread>& threads, bool evenRunningOnes)
{
    for (auto thread = threads.begin(); thread != threads.end();)
    {
        if (! evenRunningOnes && ! *thread->finished)
        {
            ++thread;
            continue;
        }
        thread->thread.join();
        thread = threads.erase (thread);
    }
}

template <typename Work>
void startThread (std::vector<ConnectionThread>& threads, Work work)
{
    // Room is made before the thread exists: if push_back had to allocate and threw, a joinable
    // std::thread would be destroyed, which terminates the process.
    threads.reserve (threads.size() + 1);
    auto finished = std::make_shared<std::atomic<bool>> (false);
    std::thread thread ([finished, work = std::move (work)]
    {
        work();
        *finished = true;
    });
    threads.push_back ({ std::move (thread), std::move (finished) });
}

void startThreads (WebSocket::Impl& impl, const std::shared_ptr<Connection>& connection, const WebSocket::Address& address)
{
    // Clears away the threads that earlier connections have finished with, so that repeated opens
    // do not pile them up.
    joinThreads (impl.threads, false);
    try
    {
        startThread (impl.threads, [connection, address] { runWebSocketLink (connection, address); });
        startThread (impl.threads, [connection] { connection->runWriter(); });
    }
    catch (const std::system_error& e)
    {
        // If only the second thread failed to start, the first is already running; lost closes the
        // connection, which ends it too.
        connection->lost (juce::String (e.what()).trim());
    }
}
} // namespace

//==============================================================================
std::optional<WebSocket::Address> WebSocket::parseAddress (const juce::String& url)
{
    Address address;
    juce::String rest;

    if (url.startsWithIgnoreCase ("wss://"))
    {
        address.secure = true;
        rest = url.substring (6);
    }
    else if (url.startsWithIgnoreCase ("ws://"))
    {
        rest = url.substring (5);
    }
    else
    {
        return std::nullopt;
    }

    const auto slash = rest.indexOfChar ('/');
    const auto hostPart = slash >= 0 ? rest.substring (0, slash) : rest;
    address.path = slash >= 0 ? rest.substring (slash) : juce::String ("/");

    const auto colon = hostPart.indexOfChar (':');
    address.host = colon >= 0 ? hostPart.substring (0, colon) : hostPart;
    const auto port = colon >= 0 ? parsePort (hostPart.substring (colon + 1))
                                 : std::optional<int> (address.secure ? 443 : 80);

    if (address.host.isEmpty() || ! port.has_value() || *port < 1 || *port > 65535)
        return std::nullopt;

    address.port = static_cast<std::uint16_t> (*port);
    return address;
}

//==============================================================================
WebSocket::WebSocket() : impl (std::make_shared<Impl>())
{
    impl->owner = this;
}

WebSocket::~WebSocket()
{
    // The owner goes first, so that no new callback finds it. The connection must be closed before
    // the join, since its threads run until then. The join waits for callbacks still running on
    // those threads, so the socket must not be destroyed from inside one of them.
    impl->owner = nullptr;
    closeCurrent (*impl);
    joinThreads (impl->threads, true);
}

void WebSocket::open (const juce::String& url)
{
    closeCurrent (*impl);
    // Raised before the address is parsed, so that even a bad address is reported under the
    // current generation.
    const auto generation = ++impl->generation;

    const auto address = parseAddress (url);
    if (! address.has_value())
    {
        post (impl, generation, impl->options.deliverOnNetworkThreads, [url] (WebSocket& socket)
        {
            if (socket.onLost)
                socket.onLost ("bad address: " + url);
        });
        return;
    }

    auto connection = std::make_shared<Connection> (impl, generation, impl->options);
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        impl->current = connection;
    }
    // Set before the threads start: one that fails at once clears the flag through lost, and
    // setting it later would undo that. It is therefore already true during the handshake, when
    // messages are queued but not yet sent.
    impl->openFlag = true;
    startThreads (*impl, connection, *address);
}

void WebSocket::close()
{
    // Raised first, so that events of the connection being closed are already out of date.
    ++impl->generation;
    closeCurrent (*impl);
}

bool WebSocket::sendText (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating null, which must not be sent.
    return enqueue (false, std::string (utf8.getAddress(), utf8.sizeInBytes() - 1));
}

bool WebSocket::sendBinary (const juce::MemoryBlock& message)
{
    return enqueue (true, std::string (static_cast<const char*> (message.getData()), message.getSize()));
}

bool WebSocket::enqueue (bool binary, std::string bytes)
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> guard (impl->lock);
        connection = impl->current;
    }
    return connection != nullptr && impl->openFlag && connection->enqueue ({ binary, std::move (bytes) });
}

bool WebSocket::isOpen() const
{
    return impl->openFlag;
}

int WebSocket::queuedCount() const
{
    std::lock_guard<std::mutex> guard (impl->lock);
    return impl->current != nullptr ? impl->current->queuedCount.load() : 0;
}

void WebSocket::trustOnlyAuthoritiesIn (const juce::File& pemFile)
{
    impl->options.trustedAuthorities = pemFile;
}

void WebSocket::setSilenceLimit (std::chrono::milliseconds limit)
{
    impl->options.silenceLimit = limit;
}

void WebSocket::requestSubprotocol (const juce::String& name)
{
    impl->options.subprotocol = name.toStdString();
}

void WebSocket::deliverOnNetworkThreads (bool onNetworkThreads)
{
    impl->options.deliverOnNetworkThreads = onNetworkThreads;
}

//==============================================================================
Connection::Connection (std::weak_ptr<Impl> implToUse, std::uint32_t generationToUse, Options optionsToUse)
    : impl (std::move (implToUse)), generation (generationToUse), options (std::move (optionsToUse))
{
}

// Shares its lock with close, so a closing connection cannot miss the link: either closed is seen
// here, or close finds the link and stops it.
bool Connection::attach (std::shared_ptr<WebSocketLink> newLink)
{
    std::lock_guard<std::mutex> guard (lock);
    if (closed)
        return false;
    link = std::move (newLink);
    changed.notify_all();
    return true;
}

void Connection::detach()
{
    std::lock_guard<std::mutex> guard (lock);
    link = nullptr;
    changed.notify_all();
}

bool Connection::markUpgraded()
{
    std::lock_guard<std::mutex> guard (lock);
    if (closed)
        return false;
    upgraded = true;
    changed.notify_all();
    return true;
}

// The bytes are copied into the callback's own block or string, since it may run after this call
// has returned.
void Connection::deliver (bool binary, std::string bytes)
{
    if (binary)
    {
        post (impl, generation, options.deliverOnNetworkThreads, [block = juce::MemoryBlock (bytes.data(), bytes.size())] (WebSocket& socket)
        {
            if (socket.onBinary)
                socket.onBinary (block);
        });
        return;
    }

    post (impl, generation, options.deliverOnNetworkThreads, [text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size())] (WebSocket& socket)
    {
        if (socket.onText)
            socket.onText (text);
    });
}

void Connection::lost (const juce::String& reason)
{
    // A connection reports at most one loss, and a close asked for by the owner reports none.
    if (! close())
        return;

    // The generation is compared so that the loss of an older connection does not mark a newer one
    // as closed.
    if (auto owningImpl = impl.lock(); owningImpl != nullptr && owningImpl->generation == generation)
        owningImpl->openFlag = false;

    post (impl, generation, options.deliverOnNetworkThreads, [reason] (WebSocket& socket)
    {
        if (socket.onLost)
            socket.onLost (reason);
    });
}

void Connection::sendFinished (const juce::String& error)
{
    std::lock_guard<std::mutex> guard (lock);
    sending = false;
    sendError = error;
    changed.notify_all();
}

bool Connection::enqueue (Outgoing message)
{
    std::lock_guard<std::mutex> guard (lock);
    if (closed)
        return false;
    ++queuedCount;
    queue.push_back (std::move (message));
    changed.notify_all();
    return true;
}

bool Connection::close()
{
    std::shared_ptr<WebSocketLink> linkToStop;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (closed)
            return false;
        closed = true;
        // A copy keeps the link alive if detach runs meanwhile, and lets stop be called without
        // holding the lock.
        linkToStop = link;
        changed.notify_all();
    }
    if (linkToStop != nullptr)
        linkToStop->stop();
    return true;
}

bool Connection::isClosed()
{
    std::lock_guard<std::mutex> guard (lock);
    return closed;
}

void Connection::runWriter()
{
    for (;;)
    {
        std::shared_ptr<WebSocketLink> sender;
        Outgoing message;
        {
            std::unique_lock<std::mutex> guard (lock);
            // Messages queued before the handshake is done stay in order until markUpgraded. Once
            // closed, whatever is still queued is not sent.
            changed.wait (guard, [this] { return closed || (upgraded && ! queue.empty() && link != nullptr); });
            if (closed)
                return;
            message = std::move (queue.front());
            queue.pop_front();
            sender = link;
            // Set before startSending, or a quick sendFinished could clear it first and leave the
            // writer waiting.
            sending = true;
            sendError.clear();
        }

        sender->startSending (std::move (message));

        juce::String error;
        {
            std::unique_lock<std::mutex> guard (lock);
            // A stopped link may never report its send, so closing must end this wait too; the
            // next pass then returns.
            changed.wait (guard, [this] { return closed || ! sending; });
            error = sendError;
        }
        // Lowered only when the send is over, so queuedCount includes the message on its way.
        --queuedCount;

        if (error.isNotEmpty())
        {
            lost (error);
            return;
        }
    }
}

} // namespace ln
