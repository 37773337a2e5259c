/*
 * Joins a call room over one signalling session, sends the local tracks on one peer and receives
 * each remote publisher on a peer of its own. connect() does the handshake on the caller's thread
 * and then starts a worker. From there Janus's events and publish requests are queued as tasks and
 * run one at a time, so subscriptions and the sending peer have no lock of their own. Tasks may
 * wait for Janus's answers, which the socket's threads must not. A failure only turns the state to
 * disconnected; the teardown waits for disconnect().
 */
#include "voice/JanusRoom.h"

#include <algorithm>
#include <future>
#include <stdexcept>

namespace ln::call
{

namespace
{
using namespace std::chrono_literals;
using janus::Answer;

// Janus ends a session silent for a minute.
constexpr auto keepaliveInterval = 25s;
// Counts for each request by itself: the three that connect() makes can wait 3 x 5 s = 15 s
// together.
constexpr auto answerLimit = 5000ms;
constexpr auto goodbyeLimit = 500ms;

class JanusLocalParticipant final : public LocalParticipant
{
public:
    explicit JanusLocalParticipant (JanusRoom& roomToUse) : room (roomToUse) {}

    void publishTrack (std::shared_ptr<LocalAudioTrack> track, const TrackPublishOptions&) override
    {
        // publish() refuses while a sender exists, so tracks meant to go side by side must come
        // together through publishTracks().
        room.publish ({ std::move (track) });
    }

    void publishTracks (const std::vector<std::shared_ptr<LocalAudioTrack>>& tracks, const TrackPublishOptions&) override
    {
        room.publish (tracks);
    }

private:
    JanusRoom& room;
};

class JanusRemoteParticipant final : public RemoteParticipant
{
public:
    explicit JanusRemoteParticipant (std::string name) : display (std::move (name)) {}
    std::string identity() const override { return display; }

private:
    std::string display;
};

bool isEvent (const std::optional<Answer>& answer, const char* videoroom)
{
    return answer.has_value() && answer->kind == Answer::Kind::event && answer->errorCode == 0
           && answer->videoroom == videoroom;
}

// 0 means no handle. Callers must stop on it, because a request with handle 0 goes to the session
// itself.
juce::int64 attachedHandle (const std::optional<Answer>& answer)
{
    return answer.has_value() && answer->kind == Answer::Kind::success ? answer->id : 0;
}
} // namespace

//==============================================================================
JanusRoom::JanusRoom() = default;

// The worker has to be joined here: destroying a thread that is still joinable ends the program.
JanusRoom::~JanusRoom()
{
    disconnect (DisconnectReason::clientInitiated);
}

void JanusRoom::setOnAudioFrameCallback (const std::string& participantIdentity, const std::string& trackName,
                                         FrameCallback callback, const AudioStreamOptions&)
{
    std::lock_guard<std::mutex> guard (callbacksLock);
    // Keyed by names, not by feed, so a callback can be set before its participant joins; it also
    // outlives a disconnect.
    callbacks[{ participantIdentity, trackName }] = std::move (callback);
}

void JanusRoom::clearOnAudioFrameCallback (const std::string& participantIdentity, const std::string& trackName)
{
    std::lock_guard<std::mutex> guard (callbacksLock);
    callbacks.erase ({ participantIdentity, trackName });
}

void JanusRoom::deliver (const std::string& identity, const std::string& trackName, const AudioFrame& frame)
{
    // A callback must not set or clear callbacks itself, since it runs under this lock and the
    // lock is not recursive.
    std::lock_guard<std::mutex> guard (callbacksLock);
    if (const auto found = callbacks.find ({ identity, trackName }); found != callbacks.end() && found->second)
        found->second (frame);
}

//==============================================================================
bool JanusRoom::connect (const std::string& url, const std::string& token, const RoomOptions& roomOptions)
{
    // Even a bad address ends the previous connection. Below this line no worker runs, so the
    // fields can be written freely.
    disconnect (DisconnectReason::clientInitiated);
    const auto address = janus::parseRoomAddress (juce::String::fromUTF8 (url.c_str()));
    const auto endpoint = address.has_value() ? WebSocket::parseAddress (address->endpoint) : std::nullopt;
    if (! endpoint.has_value())
        return false;

    state = ConnectionState::connecting;
    pin = token;
    options = roomOptions;
    room = address->room;
    iceAddresses = iceAddressesFor (endpoint->host);
    // Both handlers run on the socket's threads. Events are copied into the queue, where those
    // that come during the join wait for the worker to start.
    signalling = std::make_unique<JanusSignalling> (JanusSignalling::Handlers {
        [this] (const Answer& event) { post ([this, event] { handle (event); }); },
        [this] { fail(); } });

    if (! join (*address))
    {
        disconnect (DisconnectReason::clientInitiated);
        return false;
    }

    // stopWorker() leaves this true, and a new worker would end at once.
    stopping = false;
    worker = std::thread ([this] { runWorker(); });
    {
        // Set before the state turns to connected, so whoever sees that state also finds the
        // participant.
        std::lock_guard<std::mutex> guard (participantsLock);
        local = std::make_shared<JanusLocalParticipant> (*this);
    }
    // Lost while joining: the loss has already turned the state.
    auto expected = ConnectionState::connecting;
    if (state.compare_exchange_strong (expected, ConnectionState::connected))
        return true;
    disconnect (DisconnectReason::clientInitiated);
    return false;
}

bool JanusRoom::join (const janus::RoomAddress& address)
{
    if (! signalling->open (address.endpoint, answerLimit))
        return false;
    publisherHandle = attachedHandle (signalling->request (janus::attachVideoRoom(), 0, answerLimit));
    if (publisherHandle == 0)
        return false;

    const auto joined = signalling->request (janus::joinAsPublisher (room, options.identity, pin), publisherHandle, answerLimit);
    if (! isEvent (joined, "joined"))
        return false;
    ownId = joined->id;
    const auto publishers = joined->publishers;
    // Queued because each subscription waits for up to three more answers, which would hold up
    // connect(). ownId is already set when the task runs.
    post ([this, publishers] { notePublishers (publishers); });
    return true;
}

// The order matters: the worker stops first so that nothing else uses the peers, and the peers go
// before the signalling, because their candidate handlers send through it. Must not be called from
// a task, as it joins the worker.
void JanusRoom::disconnect (DisconnectReason)
{
    stopWorker();
    if (outlet != nullptr)
    {
        // Waits for a push in progress. Sinks still set on the tracks then find no peer and drop
        // their frames.
        std::lock_guard<std::mutex> guard (outlet->lock);
        outlet->peer = nullptr;
    }
    sender.reset();
    subscriptions.clear();
    if (signalling != nullptr && ! signalling->isLost())
        signalling->request (janus::destroySession(), 0, goodbyeLimit);
    signalling.reset();
    {
        // What the old connection said after the worker stopped is of no use to the next one.
        std::lock_guard<std::mutex> guard (tasksLock);
        tasks.clear();
    }
    {
        std::lock_guard<std::mutex> guard (participantsLock);
        participants.clear();
        local.reset();
    }
    state = ConnectionState::disconnected;
}

// Called from several threads, so it only stores the state. Tearing down here could join the
// worker from itself or destroy the peer that is calling.
void JanusRoom::fail()
{
    state = ConnectionState::disconnected;
}

std::weak_ptr<LocalParticipant> JanusRoom::localParticipant()
{
    std::lock_guard<std::mutex> guard (participantsLock);
    return state == ConnectionState::connected ? local : nullptr;
}

std::weak_ptr<RemoteParticipant> JanusRoom::remoteParticipant (const std::string& identity)
{
    std::lock_guard<std::mutex> guard (participantsLock);
    // Should two feeds carry the same identity, the one with the lower feed id is returned.
    for (const auto& [feed, participant] : participants)
        if (participant->identity() == identity)
            return participant;
    return {};
}

//==============================================================================
void JanusRoom::post (std::function<void()> task)
{
    std::lock_guard<std::mutex> guard (tasksLock);
    tasks.push_back (std::move (task));
    tasksChanged.notify_all();
}

void JanusRoom::runWorker()
{
    auto nextKeepalive = std::chrono::steady_clock::now() + keepaliveInterval;
    std::unique_lock<std::mutex> guard (tasksLock);
    while (! stopping)
    {
        // Comes back with an empty queue only when a keepalive is due; waiting tasks go first.
        tasksChanged.wait_until (guard, nextKeepalive, [this] { return stopping || ! tasks.empty(); });
        if (stopping)
            break;
        if (tasks.empty())
        {
            // Counted from the due time, not from now: if a task delays the keepalive due at 25 s
            // until 39 s, the next is still due at 50 s.
            nextKeepalive += keepaliveInterval;
            guard.unlock();
            signalling->send (janus::keepalive(), 0);
        }
        else
        {
            // Taken out of the queue so the lock is free while it runs: a task can wait seconds
            // for an answer, and the socket's threads need the lock to post.
            auto task = std::move (tasks.front());
            tasks.pop_front();
            guard.unlock();
            runTask (task);
        }
        guard.lock();
    }
}

// A refused publish() does not end up here, since its packaged task keeps the exception for the
// caller. What does would otherwise leave the thread and end the program.
void JanusRoom::runTask (const std::function<void()>& task)
{
    try
    {
        task();
    }
    catch (const std::exception&)
    {
        fail();   // the media stack could not be set up
    }
}

void JanusRoom::stopWorker()
{
    {
        // Changed under the lock so the worker cannot miss the wake-up between its check and its
        // sleep. A running task is finished first, including its waits for answers.
        std::lock_guard<std::mutex> guard (tasksLock);
        stopping = true;
        tasksChanged.notify_all();
    }
    if (worker.joinable())
        worker.join();
}

// Candidates that arrive while publish() or subscribe() negotiates queue up behind that task, so
// its peer is in place when they are handled.
void JanusRoom::handle (const Answer& event)
{
    if (event.kind == Answer::Kind::trickle && event.candidate.has_value())
    {
        if (event.sender == publisherHandle && sender != nullptr)
            sender->addCandidate (*event.candidate);
        for (auto& [feed, subscription] : subscriptions)
            if (subscription.handle == event.sender)
                subscription.peer->addCandidate (*event.candidate);
        return;
    }

    // A hangup for a feed that forget() has already dropped matches nothing here and leaves the
    // room alone.
    const bool concernsUs = event.sender == publisherHandle
                            || std::any_of (subscriptions.begin(), subscriptions.end(),
                                            [&] (const auto& entry) { return entry.second.handle == event.sender; });
    if ((event.kind == Answer::Kind::hangup || event.kind == Answer::Kind::detached) && concernsUs)
        return fail();

    if (event.sender == publisherHandle && event.kind == Answer::Kind::event)
    {
        // Departures come first, so a feed named in both lists is dropped and then subscribed
        // afresh.
        for (const auto feed : event.gone)
            forget (feed);
        notePublishers (event.publishers);
    }
}

// Can be repeated for the same publisher: a known participant and an existing subscription stay.
// One announced without audio gets no subscription, so a later announcement tries again.
void JanusRoom::notePublishers (const std::vector<janus::Publisher>& publishers)
{
    for (const auto& publisher : publishers)
    {
        if (publisher.id == ownId)
            continue;
        {
            // Released before subscribe(), whose waits would otherwise block the participant
            // lookups.
            std::lock_guard<std::mutex> guard (participantsLock);
            participants.try_emplace (publisher.id, std::make_shared<JanusRemoteParticipant> (publisher.display));
        }
        if (options.autoSubscribe && subscriptions.count (publisher.id) == 0)
            subscribe (publisher);
    }
}

void JanusRoom::forget (juce::int64 feed)
{
    subscriptions.erase (feed);
    std::lock_guard<std::mutex> guard (participantsLock);
    participants.erase (feed);
}

//==============================================================================
WebRtcPeer::Handlers JanusRoom::peerHandlers (juce::int64 handle)
{
    WebRtcPeer::Handlers handlers;
    handlers.onCandidate = [this, handle] (const janus::Candidate& candidate)
    {
        signalling->send (janus::trickle (candidate), handle);
    };
    // Half a call is no call: the room counts as lost, and its owner connects again.
    handlers.onFailed = [this] { fail(); };
    return handlers;
}

// The work runs on the worker while the caller waits, so calling this from a task would wait for
// itself.
void JanusRoom::publish (const std::vector<std::shared_ptr<LocalAudioTrack>>& tracks)
{
    auto work = std::make_shared<std::packaged_task<void()>> ([this, tracks]
    {
        if (state != ConnectionState::connected || sender != nullptr || tracks.empty())
            throw std::runtime_error ("cannot publish now");

        auto peer = WebRtcPeer::sender ((int) tracks.size(), iceAddresses, peerHandlers (publisherHandle));
        const auto offer = peer->createOffer();
        if (! offer.has_value())
            throw std::runtime_error ("no offer");

        const auto mids = janus::mediaIds (offer->sdp);
        std::vector<janus::Stream> described;
        // Paired by position: tracks "voice" and "music" with mids "0" and "1" become 0 = voice, 1
        // = music. Subscribers find the tracks by these names.
        for (std::size_t i = 0; i < tracks.size() && i < mids.size(); ++i)
            described.push_back ({ mids[i], tracks[i]->name(), true });

        const auto taken = signalling->request (janus::publish (*offer, described), publisherHandle, answerLimit);
        // Until this passes the peer is only local, so a throw destroys it and leaves sender empty
        // for another try.
        if (! isEvent (taken, "event") || ! taken->configured || ! taken->jsep.has_value() || ! peer->acceptAnswer (*taken->jsep))
            throw std::runtime_error ("the room did not take the tracks");

        sender = std::move (peer);
        outlet = std::make_shared<Outlet>();
        outlet->peer = sender.get();
        // The sinks hold the outlet weakly, since tracks may outlive the room. Its lock is held
        // through the push so the peer cannot be destroyed meanwhile.
        for (std::size_t i = 0; i < tracks.size(); ++i)
            tracks[i]->source()->setSink ([weakOutlet = std::weak_ptr<Outlet> (outlet), i] (const AudioFrame& frame)
            {
                if (const auto target = weakOutlet.lock())
                {
                    std::lock_guard<std::mutex> guard (target->lock);
                    if (target->peer != nullptr)
                        target->peer->push ((int) i, frame);
                }
            });
    });

    auto done = work->get_future();
    post ([work] { (*work)(); });
    // One limit covers the task's own request, the other the tasks queued ahead of it.
    if (done.wait_for (2 * answerLimit) != std::future_status::ready)
        throw std::runtime_error ("publishing took too long");
    // Rethrows in the caller's thread whatever the task threw.
    done.get();
}

// Attaches a handle, joins it to the feed to get Janus's offer, then starts it with our answer. A
// failure at any step loses the whole room, not just this feed.
void JanusRoom::subscribe (const janus::Publisher& publisher)
{
    const bool hasAudio = std::any_of (publisher.streams.begin(), publisher.streams.end(),
                                       [] (const auto& stream) { return stream.audio; });
    if (! hasAudio)
        return;

    const auto handle = attachedHandle (signalling->request (janus::attachVideoRoom(), 0, answerLimit));
    const auto attached = handle != 0 ? signalling->request (janus::joinAsSubscriber (room, pin, publisher.id), handle, answerLimit)
                                      : std::nullopt;
    if (! isEvent (attached, "attached") || ! attached->jsep.has_value())
        return fail();

    auto peer = receive (handle, *attached);
    const auto answer = peer->answer (*attached->jsep);
    if (! answer.has_value() || ! isEvent (signalling->request (janus::start (*answer), handle, answerLimit), "event"))
        return fail();
    subscriptions[publisher.id] = { handle, std::move (peer) };
}

std::unique_ptr<WebRtcPeer> JanusRoom::receive (juce::int64 handle, const Answer& attached)
{
    std::map<std::string, std::string> trackNames;
    for (const auto& stream : attached.streams)
        trackNames[stream.mid] = stream.description;

    auto handlers = peerHandlers (handle);
    // Names and identity are captured by value because frames come after this returns. With mid
    // "1" described as "music", its frames reach the callback set for that identity and "music";
    // an unknown mid is dropped.
    handlers.onFrame = [this, identity = attached.feedDisplay, trackNames] (const std::string& mid, const AudioFrame& frame)
    {
        if (const auto found = trackNames.find (mid); found != trackNames.end())
            deliver (identity, found->second, frame);
    };
    return WebRtcPeer::receiver (iceAddresses, std::move (handlers));
}

} // namespace ln::call
