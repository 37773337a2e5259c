#pragma once

#include "relay/BinaryMessages.h"
#include "relay/RelayClient.h"

#include <atomic>
#include <functional>
#include <optional>

namespace ln
{
// The end-to-end conversation with the producer's side over the relay: the welcome that opens it on
// each connection, what the producer has told this session, and the one gate every message goes out by.
class ProducerLink
{
public:
    explicit ProducerLink (RelayClient& relay);

    // A binary message from the relay; runs on the message thread.
    void receive (const juce::MemoryBlock& message, double nowMs);

    // Sends while the relay has the artist joined; false when the message could not go out.
    bool send (const juce::MemoryBlock& message);

    // The welcome belongs to one connection: a new join, a producer leaving or a lost connection ends it.
    void endWelcome() { welcomed = false; }

    // The producer is (again) in the room. Presence can come in floods, so the hello it asks for
    // waits for the tick, and one hello answers all presence since the last tick. The welcome stays
    // meanwhile: ending it at each report would shut out the producer's beat and acknowledgements
    // for as long as a flood lasts. The producer's answer, a welcome like any other, sends what
    // awaits acknowledgement again, in case this is a new connection of the producer's.
    void askForHello() { helloAsked = true; }

    // The tick: sends the hello asked for since the last tick, if any.
    void sendHelloIfAsked (const juce::String& sessionCode);

    // A new session starts with nothing known about the producer.
    void resetForSession();

    std::atomic<bool> welcomed { false };
    std::optional<double> firstWelcomeDeadlineMs;   // when the song is decided without the producer's word
    bool acknowledgesPieces = false;
    bool acceptsFlac = false;
    bool acceptsNumbered = false;
    bool transportAllowed = false;
    juce::String producerName;
    double loopStart = 0.0, loopEnd = 0.0;
    wire::TracksState tracks;

    std::function<void()> onSessionNoticeCleared;
    std::function<void()> onWelcome;
    // Beat chunks and the producer's stop (RSBE), as they came, for the beat intake.
    std::function<void (const void* data, size_t size)> onBeat;
    std::function<void (int32_t take, int64_t position)> onAcknowledged;
    std::function<void (bool record)> onRecordControl;
    std::function<void (const juce::String& id, const juce::String& name)> onSong;
    std::function<void (const juce::String& url, const juce::String& token)> onVoiceRoom;
    std::function<void()> onTracksChanged;

private:
    void checkWelcome (const juce::MemoryBlock& message, double nowMs);
    wire::ProducerHandlers makeHandlers();

    RelayClient& relay;
    wire::ProducerHandlers handlers;
    bool helloAsked = false;
};
} // namespace ln
