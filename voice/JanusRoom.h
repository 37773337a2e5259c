#pragma once

// A call room on a Janus VideoRoom. Signalling: Janus's JSON API over one WebSocket (one session,
// a publisher handle, one subscriber handle per remote publisher). Media: one webrtcbin peer that
// sends this participant's tracks and one per remote publisher that receives its tracks, each
// told apart by the description its publisher gave it. The room's token is the VideoRoom's pin.

#include "voice/CallLibrary.h"
#include "voice/JanusSignalling.h"
#include "voice/WebRtcPeer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace ln::call
{

class JanusRoom final : public Room
{
public:
    JanusRoom();
    ~JanusRoom() override;

    void setOnAudioFrameCallback (const std::string& participantIdentity, const std::string& trackName,
                                  FrameCallback callback, const AudioStreamOptions& options) override;
    void clearOnAudioFrameCallback (const std::string& participantIdentity, const std::string& trackName) override;

    bool connect (const std::string& url, const std::string& token, const RoomOptions& options) override;
    ConnectionState connectionState() const override { return state; }
    void disconnect (DisconnectReason reason) override;

    std::weak_ptr<LocalParticipant> localParticipant() override;
    std::weak_ptr<RemoteParticipant> remoteParticipant (const std::string& identity) override;

    // Sends the tracks side by side on this participant's one publisher peer; throws
    // std::runtime_error when not connected, already sending, or the negotiation fails.
    void publish (const std::vector<std::shared_ptr<LocalAudioTrack>>& tracks);

private:
    struct Subscription
    {
        juce::int64 handle = 0;
        std::unique_ptr<WebRtcPeer> peer;
    };

    // Where the published sources' frames go; empty once the publisher peer is gone.
    struct Outlet
    {
        std::mutex lock;
        WebRtcPeer* peer = nullptr;
    };

    bool join (const janus::RoomAddress& address);
    void fail();
    void post (std::function<void()> task);
    void runWorker();
    void runTask (const std::function<void()>& task);
    void stopWorker();
    void handle (const janus::Answer& event);
    void notePublishers (const std::vector<janus::Publisher>& publishers);
    void forget (juce::int64 feed);
    void subscribe (const janus::Publisher& publisher);
    std::unique_ptr<WebRtcPeer> receive (juce::int64 handle, const janus::Answer& attached);
    void deliver (const std::string& identity, const std::string& trackName, const AudioFrame& frame);
    WebRtcPeer::Handlers peerHandlers (juce::int64 handle);

    std::atomic<ConnectionState> state { ConnectionState::disconnected };
    std::string pin;
    RoomOptions options;
    juce::int64 room = 0, ownId = 0, publisherHandle = 0;
    std::vector<std::string> iceAddresses;

    std::mutex callbacksLock;   // held while a callback runs, so that clearing waits for it
    std::map<std::pair<std::string, std::string>, FrameCallback> callbacks;

    std::mutex participantsLock;
    std::map<juce::int64, std::shared_ptr<RemoteParticipant>> participants;
    std::shared_ptr<LocalParticipant> local;

    std::mutex tasksLock;
    std::condition_variable tasksChanged;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread worker;

    // Touched by the worker only, after connect.
    std::map<juce::int64, Subscription> subscriptions;
    std::unique_ptr<WebRtcPeer> sender;
    std::shared_ptr<Outlet> outlet;

    std::unique_ptr<JanusSignalling> signalling;
};

} // namespace ln::call
