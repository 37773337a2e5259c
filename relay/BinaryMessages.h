#pragma once

#include "engine/BeatQualityReport.h"
#include "engine/MessageTag.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The messages the artist's program and the producer's side exchange end to end: a tag (see
// engine/MessageTag.h), then little-endian fields; strings are UTF-8 with a terminating zero byte.
namespace ln::wire
{
// Builds one message field by field.
class Writer
{
public:
    explicit Writer (uint32_t messageTag);

    Writer& int32 (int32_t value);
    Writer& int64 (int64_t value);
    Writer& float32 (float value);
    Writer& float64 (double value);
    Writer& boolean (bool value);
    Writer& string (const juce::String& text);
    Writer& bytes (const void* data, size_t size);

    juce::MemoryBlock take() { return std::move (message); }

private:
    juce::MemoryBlock message;
};

// Reads fields from the front of a message; every read past the end fails and marks the reader.
class Reader
{
public:
    Reader (const void* data, size_t size, size_t start = 4);

    std::optional<int32_t> int32();
    std::optional<int64_t> int64();
    std::optional<float> float32();
    std::optional<double> float64();
    std::optional<bool> boolean();
    juce::String string();   // up to the first zero byte or the end

    size_t remaining() const { return size - position; }

private:
    template <typename T>
    std::optional<T> fixed();

    const uint8_t* data;
    size_t size, position;
};

// --- Artist to producer

juce::MemoryBlock hello (const juce::String& sessionCode);                 // RSHI
juce::MemoryBlock artistIdentity (const juce::String& artistName);         // RSAI
juce::MemoryBlock numbered (int32_t takeKey, int32_t sequence, const juce::MemoryBlock& inner);   // RSTP
juce::MemoryBlock takeEnd (int32_t takeNumber, int32_t piecesMade);        // RSTE
juce::MemoryBlock transportRequest (bool play, bool second, double startPpq);   // RSTR
juce::MemoryBlock trackMute (int32_t trackId, const juce::String& trackName, bool muted);   // RSTM
juce::MemoryBlock beatQualityRequest (bool better);                        // RSBQ
juce::MemoryBlock beatRestartRequest();                                    // RSBR

juce::MemoryBlock beatCondition (const BeatQualityReport& report);      // RSCN

// --- Producer to artist

struct Track
{
    int32_t id = 0;
    juce::String name;
    juce::uint32 colour = 0;   // RGB in the low 24 bits
    bool muted = false;
    bool second = false;
    float level = 0.0f;
};

struct TracksState
{
    bool valid = false;         // the producer's transport and track state can be trusted
    bool muteAllowed = false;
    bool playing = false;
    double position = 0.0;      // quarter notes
    std::vector<Track> tracks;
};

// RSTK after its size check; nothing when any field breaks its limits.
std::optional<TracksState> parseTracks (const void* data, size_t size);

// What each accepted producer message means to the controller. Unset handlers are skipped.
struct ProducerHandlers
{
    std::function<void (const void* data, size_t size)> onBeat;   // RSP2 / RSPF / RSPO, still to be decoded
    std::function<void()> onBeatEnd;
    std::function<void (int32_t take, int64_t position)> onAcknowledged;
    std::function<void()> onFlacAccepted;
    std::function<void()> onNumberedAccepted;
    std::function<void (bool record)> onRecordControl;
    std::function<void (bool allowed)> onTransportPermission;
    std::function<void (const juce::String& name)> onProducerName;   // name rule still to be applied
    std::function<void (const juce::String& id, const juce::String& name)> onSong;
    std::function<void (double start, double end)> onLoop;
    std::function<void (const juce::String& url, const juce::String& token)> onVoiceRoom;
    std::function<void (const TracksState&)> onTracks;
};

// True for the producer's welcome: exactly the 4-byte RSWK.
bool isWelcome (const void* data, size_t size);

// Tests a message from a producer that has welcomed the artist against the catalogue, in order;
// the first row whose tag and size both match handles it. Returns false when no row took it.
bool dispatchProducerMessage (const void* data, size_t size, const ProducerHandlers& handlers);

// --- The producer's side: what it sends and how it reads the artist. Kept here so that one set
// of byte-vector tests guards both ends of every layout.

juce::MemoryBlock welcome();                                                // RSWK
juce::MemoryBlock flacAccepted();                                           // RSFT
juce::MemoryBlock numberedAccepted();                                       // RSNT
juce::MemoryBlock recordControl (bool record);                              // RSRC
juce::MemoryBlock transportPermission (bool allowed);                       // RSPS
juce::MemoryBlock producerIdentity (const juce::String& producerName);      // RSAI
juce::MemoryBlock song (const juce::String& id, const juce::String& name);  // RSSG
juce::MemoryBlock loop (double start, double end);                          // RSLP
juce::MemoryBlock voiceRoom (const juce::String& url, const juce::String& token);   // RSVI
juce::MemoryBlock tracks (const TracksState& state);                        // RSTK
juce::MemoryBlock acknowledgement (int32_t take, int64_t position);         // RSAK
juce::MemoryBlock beatEnd();                                                // RSBE

struct TransportRequest
{
    bool play = false, second = false;
    double startPpq = 0.0;
};

struct TrackMute
{
    int32_t trackId = 0;
    juce::String trackName;
    bool muted = false;
};

// What each artist message means to the producer. Unset handlers are skipped.
struct ArtistHandlers
{
    std::function<void (const juce::String& sessionCode)> onHello;
    std::function<void (const juce::String& name)> onArtistName;
    std::function<void (const void* data, size_t size)> onPiece;   // RSP2 / RSPF, still to be decoded
    // RSTP around a piece or an RSTE; the inner message is still to be dispatched.
    std::function<void (int32_t takeKey, int32_t sequence, const void* inner, size_t innerSize)> onNumbered;
    std::function<void (int32_t take, int32_t piecesMade)> onTakeEnd;
    std::function<void (const TransportRequest&)> onTransport;
    std::function<void (const TrackMute&)> onTrackMute;
    std::function<void (bool better)> onQualityRequest;
    std::function<void()> onRestartRequest;
    std::function<void (const BeatQualityReport&)> onCondition;
};

// Tests a message from the artist against its rows by tag and size; returns false when no row took
// it. An RSTP is taken only around an RSP2, RSPF or RSTE, so wrapping never nests.
bool dispatchArtistMessage (const void* data, size_t size, const ArtistHandlers& handlers);
} // namespace ln::wire
