/*
 * Turns messages from the producer into callbacks and remembered session state, and sends messages
 * back through the relay. Nothing but a welcome is acted on until one has arrived; after that,
 * other messages go through the handlers built in the constructor. What the producer accepts and
 * shows is kept here until resetForSession, which has to run between sessions so that one
 * producer's abilities are not assumed of the next.
 */
#include "session/ProducerLink.h"

#include "app/NameRule.h"

#include <utility>

namespace ln
{
namespace
{
    constexpr double songDecisionDelayMs = 3000.0;

    template <typename Callback, typename... Args>
    void raise (const Callback& callback, Args&&... args)
    {
        // A callback nobody has set is skipped.
        if (callback)
            callback (std::forward<Args> (args)...);
    }
} // namespace

// The handlers capture this, so the object must stay at one address. They look up the callbacks
// when called, so those may be set later.
ProducerLink::ProducerLink (RelayClient& relayClient) : relay (relayClient), handlers (makeHandlers()) {}

wire::ProducerHandlers ProducerLink::makeHandlers()
{
    wire::ProducerHandlers h;
    h.onBeat = [this] (const void* data, size_t size) { raise (onBeat, data, size); };
    // The end travels through onBeat as an encoded message, so the receiver handles it on the same
    // path as the beat.
    h.onBeatEnd = [this] {
        const auto stop = wire::beatEnd();
        raise (onBeat, stop.getData(), stop.getSize());
    };
    h.onAcknowledged = [this] (int32_t take, int64_t position) {
        acknowledgesPieces = true;
        raise (onAcknowledged, take, position);
    };
    // Accepting FLAC also implies acknowledging pieces.
    h.onFlacAccepted = [this] { acceptsFlac = acknowledgesPieces = true; };
    h.onNumberedAccepted = [this] { acceptsNumbered = true; };
    h.onRecordControl = [this] (bool record) { raise (onRecordControl, record); };
    h.onTransportPermission = [this] (bool allowed) { transportAllowed = allowed; };
    h.onProducerName = [this] (const juce::String& name) { producerName = cleanName (name); };
    h.onSong = [this] (const juce::String& id, const juce::String& name) { raise (onSong, id, cleanName (name)); };
    h.onLoop = [this] (double start, double end) {
        loopStart = start;
        loopEnd = end;
    };
    h.onVoiceRoom = [this] (const juce::String& url, const juce::String& token) { raise (onVoiceRoom, url, token); };
    h.onTracks = [this] (const wire::TracksState& state) {
        tracks = state;
        raise (onTracksChanged);
    };
    return h;
}

void ProducerLink::receive (const juce::MemoryBlock& message, double nowMs)
{
    // A repeated welcome also takes the second branch, so onWelcome is raised again.
    if (welcomed && ! wire::isWelcome (message.getData(), message.getSize()))
        wire::dispatchProducerMessage (message.getData(), message.getSize(), handlers);
    else
        checkWelcome (message, nowMs);
}

void ProducerLink::checkWelcome (const juce::MemoryBlock& message, double nowMs)
{
    welcomed = wire::isWelcome (message.getData(), message.getSize());
    raise (onSessionNoticeCleared);
    if (! welcomed)
        return;
    // Set by the first welcome only: one at 5000 ms gives 8000, and a later welcome does not
    // extend it.
    if (! firstWelcomeDeadlineMs)
        firstWelcomeDeadlineMs = nowMs + songDecisionDelayMs;
    raise (onWelcome);
}

bool ProducerLink::send (const juce::MemoryBlock& message)
{
    // When not joined it returns false and the message is not kept for later.
    return relay.isJoined() && relay.webSocket.sendBinary (message);
}

void ProducerLink::sendHelloIfAsked (const juce::String& sessionCode)
{
    // The flag is cleared before sending, so one request leads to at most one hello.
    if (std::exchange (helloAsked, false))
        send (wire::hello (sessionCode));
}

void ProducerLink::resetForSession()
{
    welcomed = false;
    helloAsked = false;
    firstWelcomeDeadlineMs.reset();
    acknowledgesPieces = acceptsFlac = acceptsNumbered = transportAllowed = false;
    producerName.clear();
    loopStart = loopEnd = 0.0;
    tracks = {};
}
} // namespace ln
