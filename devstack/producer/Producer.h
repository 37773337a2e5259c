#pragma once

#include "devstack/producer/BeatStreamer.h"
#include "devstack/producer/MessageLog.h"
#include "devstack/producer/ProducerVoice.h"
#include "devstack/producer/TakeAssembler.h"
#include "devstack/producer/UdpBeatSender.h"
#include "relay/BinaryMessages.h"
#include "relay/WebSocket.h"

#include <optional>
#include <vector>

namespace devstack
{

struct ProducerOptions
{
    juce::String relayUrl, code, name = "Producer";
    std::optional<juce::File> wav;   // else a click track
    Tempo tempo;
    BeatFormat format = BeatFormat::opus;
    int bitrate = 128000;
    juce::File takesFolder = juce::File::getCurrentWorkingDirectory().getChildFile ("takes");
    juce::File log;                  // none: no log
    juce::StringArray script;        // commands run once at the start
    juce::StringArray onWelcome;     // commands run after every RSWK
    juce::String voiceUrl;           // none: no voice call
    std::string voiceToken;          // the voice room's access right, sent only in RSVI
    juce::File voiceRecording;       // what the artist's voice brings; none: not recorded
    bool udpBeat = true;             // the beat over UDP once the relay offers it and the artist's UDP is up
    bool askAgain = true;            // answers the artist's asks for lost packets
    bool wsCopy = true;              // while the beat goes over UDP, a copy over the relay's WebSocket
    bool direct = true;              // takes part in the direct path
};

// The producer's side of a session, against the relay: it opens the room, welcomes the artist,
// streams the beat, answers transport and mute requests, acknowledges and assembles takes, logs
// every message it receives, and carries out control commands (see devstack/README.md).
// Everything but the beat's streaming runs on the message thread.
class Producer
{
public:
    explicit Producer (ProducerOptions);

    void connect();

    // Carries out one control command; returns why it could not, or nothing.
    juce::String run (const juce::String& command);

private:
    void receivedText (const juce::String& text);
    void received (const juce::MemoryBlock& message);
    void reconnectAfter (int milliseconds);
    void tellRelay (const juce::var& command);
    void dropArtist();
    void attackArtist (const juce::StringArray& words);
    void post (const juce::String& command);
    void send (const juce::MemoryBlock& message) { socket.sendBinary (message); }
    juce::String sendMessage (const juce::StringArray& words);
    juce::MemoryBlock trackState() const;

    // The UDP path (ProducerUdp.cpp).
    bool receivedUdpText (const juce::var& message);
    void startUdp (const juce::var& offer);
    void offerDirect (const juce::var& offer);
    void chooseBeatPath();
    void sendBeat (const juce::MemoryBlock& message);
    juce::String runUdpCommand (const juce::String& verb, bool on);

    void hello (const juce::String& sessionCode);
    void numberedMessage (int32_t takeKey, int32_t sequence, const void* inner, size_t innerSize);
    void piece (const void* data, size_t size);
    void takeEnd (int32_t take, int32_t piecesMade);
    void transport (const ln::wire::TransportRequest& request);
    void applyTransport (const ln::wire::TransportRequest& request);
    void trackMute (const ln::wire::TrackMute& mute);
    ln::wire::ArtistHandlers makeHandlers();

    const ProducerOptions options;
    MessageLog log;
    TakeAssembler takes;
    std::vector<ln::wire::Track> trackList;
    juce::String echoTag;
    bool numberedSent = false;
    int transportDelayMs = 0;   // how long a transport request waits before it is carried out
    std::optional<int32_t> wrappedSequence;   // while the inner message of an RSTP is read
    juce::var heard;                          // what the message being read said, for the log
    ln::wire::ArtistHandlers handlers;

    ln::WebSocket socket;
    ln::WebSocket control;   // to the relay's test controls
    UdpBeatSender udp;
    bool udpBeatOn = false, artistUdpUp = false;     // message thread
    std::atomic<bool> wantUdp { false }, wsCopyOn { true };
    bool overUdp = false;                            // the streaming thread: the path of the current stream
    BeatStreamer beat;   // after the socket: its thread ends before the socket goes
    std::unique_ptr<ProducerVoice> voice;
};

} // namespace devstack
