/*
 * Pairs Janus's answers with the requests that wait for them. stamp() numbers each message,
 * request() files that transaction in a map and sleeps, and received() fills the entry from a
 * socket thread and wakes it. What no request waits for goes to the owner's handlers. The lost
 * flag ends waits and stops sends until open() clears it.
 */
#include "voice/JanusSignalling.h"

#include "common/StrictJson.h"

namespace ln::call
{

using janus::Answer;

JanusSignalling::JanusSignalling (Handlers handlersToUse)
    : handlers (std::move (handlersToUse)),
      transactionPrefix (juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))
{
    // Janus's WebSocket transport speaks its API only under its own subprotocol.
    socket.requestSubprotocol ("janus-protocol");
    socket.deliverOnNetworkThreads (true);
    socket.onText = [this] (const juce::String& text) { received (text); };
    socket.onLost = [this] (const juce::String&) { markLost(); };
}

JanusSignalling::~JanusSignalling()
{
    close();
}

bool JanusSignalling::open (const juce::String& endpoint, std::chrono::milliseconds limit)
{
    close();
    if (! WebSocket::parseAddress (endpoint).has_value())
        return false;

    lost = false;
    socket.open (endpoint);
    // close() has zeroed the session, so this request goes out without a session_id.
    const auto created = request (janus::createSession(), 0, limit);
    if (! created.has_value() || created->kind != Answer::Kind::success || created->id == 0)
    {
        close();
        return false;
    }
    session = created->id;
    return true;
}

void JanusSignalling::close()
{
    socket.close();
    session = 0;
    std::lock_guard<std::mutex> guard (lock);
    // Set without calling onLost: a deliberate close is not reported as a loss.
    lost = true;
    answered.notify_all();
}

// The body must be a JSON object; its properties are set without a check.
std::string JanusSignalling::stamp (juce::var& body, juce::int64 handle)
{
    const auto transaction = transactionPrefix + juce::String (nextTransaction++);
    auto* request = body.getDynamicObject();
    request->setProperty ("transaction", transaction);
    if (session != 0)
        request->setProperty ("session_id", session.load());
    if (handle != 0)
        request->setProperty ("handle_id", handle);
    return transaction.toStdString();
}

std::optional<Answer> JanusSignalling::request (juce::var body, juce::int64 handle, std::chrono::milliseconds limit)
{
    const auto transaction = stamp (body, handle);
    std::unique_lock<std::mutex> guard (lock);
    // Filed before sending, because the answer can arrive before sendText() returns.
    waiting[transaction] = { body["janus"] == juce::var ("message"), std::nullopt };

    guard.unlock();
    const bool sent = ! lost && socket.sendText (jsonText (body, true));
    guard.lock();

    if (sent)
        answered.wait_for (guard, limit, [&] { return lost || waiting[transaction].answer.has_value(); });
    auto answer = std::move (waiting[transaction].answer);
    // Erased even without an answer, so a late event goes to onEvent instead.
    waiting.erase (transaction);
    return answer;
}

void JanusSignalling::send (juce::var body, juce::int64 handle)
{
    stamp (body, handle);
    if (! lost)
        socket.sendText (jsonText (body, true));
}

void JanusSignalling::received (const juce::String& text)
{
    const auto answer = janus::parseAnswer (text);
    if (! answer.has_value())
        return;

    {
        std::lock_guard<std::mutex> guard (lock);
        if (const auto found = waiting.find (answer->transaction); found != waiting.end())
        {
            // A plugin message gets an ack first and its event later under the same transaction.
            // Only the ack is skipped, so an error still ends the wait.
            if (! (found->second.wantsEvent && answer->kind == Answer::Kind::ack))
            {
                found->second.answer = *answer;
                answered.notify_all();
            }
            return;
        }
    }

    // The session is over even if the socket is still open.
    if (answer->kind == Answer::Kind::timeout)
        return markLost();
    if (answer->kind != Answer::Kind::ack && answer->kind != Answer::Kind::success && handlers.onEvent)
        handlers.onEvent (*answer);
}

void JanusSignalling::markLost()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        if (lost)
            return;
        lost = true;
        answered.notify_all();
    }
    // Called outside the lock, and once per open(), as later calls return early.
    if (handlers.onLost)
        handlers.onLost();
}

} // namespace ln::call
