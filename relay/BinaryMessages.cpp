/*
 * Builds and reads the messages between the artist's program and the producer's side. The builder
 * functions fill a Writer and hand over its block. The two dispatch functions pick a handler by
 * tag and total size, and the handler checks the fields it gets from a Reader before it calls the
 * matching callback; beat chunks and pieces are passed on undecoded. Builders and handlers have to
 * agree on field order and width, as a message carries nothing that describes its layout.
 */
#include "relay/BinaryMessages.h"

#include "common/Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ln::wire
{
namespace
{
    template <typename T>
    void appendLittleEndian (juce::MemoryBlock& message, T value)
    {
        // Goes through a byte array so that the wire order stays little-endian on any host: the
        // int32 513 goes out as 01 02 00 00.
        uint8_t bytes[sizeof (T)];
        std::memcpy (bytes, &value, sizeof (T));
        if constexpr (juce::ByteOrder::isBigEndian())
            std::reverse (std::begin (bytes), std::end (bytes));
        message.append (bytes, sizeof (T));
    }

    bool isFiniteWithin (double value, double low, double high)
    {
        return std::isfinite (value) && value >= low && value <= high;
    }

    constexpr auto songIdCharacters = "0123456789abcdefABCDEF-";
    constexpr auto voiceTokenCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.";
    constexpr double largestPosition = 1000000.0;
    constexpr int maximumTracks = 128;
    constexpr int keptTrackNameLength = 200;
    // A track with an empty name takes 15 bytes: id 4, the name's zero byte 1, colour 4, two flags
    // of 1 each and level 4. The 10-byte tail is what follows the name.
    constexpr size_t smallestTrack = 15, smallestTrackTail = 10;
    constexpr size_t pieceHeaderSize = 60, numberedHeaderSize = 12;
} // namespace

Writer::Writer (uint32_t messageTag) { appendLittleEndian (message, messageTag); }

Writer& Writer::int32 (int32_t value) { appendLittleEndian (message, value); return *this; }
Writer& Writer::int64 (int64_t value) { appendLittleEndian (message, value); return *this; }
Writer& Writer::float32 (float value) { appendLittleEndian (message, value); return *this; }
Writer& Writer::float64 (double value) { appendLittleEndian (message, value); return *this; }
Writer& Writer::boolean (bool value) { appendLittleEndian (message, uint8_t (value ? 1 : 0)); return *this; }

Writer& Writer::string (const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    message.append (utf8, std::strlen (utf8) + 1);
    return *this;
}

Writer& Writer::bytes (const void* data, size_t size)
{
    // No length goes in front, so the reader can tell where raw bytes end only if they are the
    // last field.
    message.append (data, size);
    return *this;
}

// The start is held to the length, so a message shorter than its tag leaves nothing to read
// instead of making remaining() wrap around.
Reader::Reader (const void* bytes, size_t length, size_t start)
    : data (static_cast<const uint8_t*> (bytes)), size (length), position (std::min (start, length))
{
}

template <typename T>
std::optional<T> Reader::fixed()
{
    if (remaining() < sizeof (T))
    {
        // Failure sticks: with the position at the end, each later fixed-size read fails too. A
        // caller may therefore read several fields and test only the last, as parseTracks() does.
        position = size;
        return std::nullopt;
    }
    uint8_t bytes[sizeof (T)];
    std::memcpy (bytes, data + position, sizeof (T));
    if constexpr (juce::ByteOrder::isBigEndian())
        std::reverse (std::begin (bytes), std::end (bytes));
    position += sizeof (T);
    T value;
    std::memcpy (&value, bytes, sizeof (T));
    return value;
}

std::optional<int32_t> Reader::int32() { return fixed<int32_t>(); }
std::optional<int64_t> Reader::int64() { return fixed<int64_t>(); }
std::optional<float> Reader::float32() { return fixed<float>(); }
std::optional<double> Reader::float64() { return fixed<double>(); }

std::optional<bool> Reader::boolean()
{
    const auto byte = fixed<uint8_t>();
    return byte ? std::optional<bool> (*byte != 0) : std::nullopt;
}

juce::String Reader::string()
{
    const auto* start = reinterpret_cast<const char*> (data + position);
    const auto* zero = static_cast<const char*> (std::memchr (start, 0, remaining()));
    const auto length = zero != nullptr ? size_t (zero - start) : remaining();
    // Steps over the zero byte when there is one, so "abc" takes four bytes. Without it the text
    // runs to the end of the message and nothing remains.
    position += zero != nullptr ? length + 1 : length;
    // Text that is not well-formed is kept, with U+FFFD for each byte that starts no whole sequence.
    return utf8Text (start, length);
}

// --- Artist to producer

juce::MemoryBlock hello (const juce::String& sessionCode) { return Writer (tag::RSHI).string (sessionCode).take(); }

juce::MemoryBlock artistIdentity (const juce::String& artistName)
{
    return Writer (tag::RSAI).string (artistName).take();
}

juce::MemoryBlock numbered (int32_t takeKey, int32_t sequence, const juce::MemoryBlock& inner)
{
    // The inner message keeps its own tag and follows the 12-byte header directly. Its length is
    // not sent; the receiver takes all that is left.
    return Writer (tag::RSTP).int32 (takeKey).int32 (sequence).bytes (inner.getData(), inner.getSize()).take();
}

juce::MemoryBlock takeEnd (int32_t takeNumber, int32_t piecesMade)
{
    return Writer (tag::RSTE).int32 (takeNumber).int32 (piecesMade).take();
}

juce::MemoryBlock transportRequest (bool play, bool second, double startPpq)
{
    return Writer (tag::RSTR).boolean (play).boolean (second).float64 (startPpq).take();
}

juce::MemoryBlock trackMute (int32_t trackId, const juce::String& trackName, bool muted)
{
    return Writer (tag::RSTM).int32 (trackId).string (trackName).boolean (muted).take();
}

juce::MemoryBlock beatQualityRequest (bool better) { return Writer (tag::RSBQ).boolean (better).take(); }

juce::MemoryBlock beatRestartRequest() { return Writer (tag::RSBR).boolean (true).take(); }

juce::MemoryBlock beatCondition (const BeatQualityReport& r)
{
    // condition() fills the report in this same order, so a field moved here has to move there
    // too.
    return Writer (tag::RSCN)
        .int32 (r.quality).int32 (r.delayMs).int32 (r.cutOuts)
        .int32 (r.cutOutsAtMost).int32 (r.skippedTake).int32 (r.skippedBar)
        .take();
}

// --- Producer to artist

namespace
{
    std::optional<Track> readTrack (Reader& reader)
    {
        if (reader.remaining() < smallestTrack)
            return std::nullopt;
        Track track;
        track.id = *reader.int32();
        // The reader has already stepped over the whole name, so cutting it to 200 characters does
        // not shift the fields after it.
        track.name = reader.string().substring (0, keptTrackNameLength);
        // The name has no fixed length, so the rest is measured again after it; 10 bytes cover the
        // four fields taken below without a test. A negative id refuses the track, and with it the
        // whole message.
        if (track.id < 0 || reader.remaining() < smallestTrackTail)
            return std::nullopt;
        track.colour = juce::uint32 (*reader.int32()) & 0xffffffu;
        track.muted = *reader.boolean();
        track.second = *reader.boolean();
        const auto level = *reader.float32();
        // Tested before the clamp, since jlimit cannot bring a NaN into range, whereas a finite
        // 1.5 simply becomes 1.0.
        if (! std::isfinite (level))
            return std::nullopt;
        track.level = juce::jlimit (0.0f, 1.0f, level);
        return track;
    }
} // namespace

std::optional<TracksState> parseTracks (const void* data, size_t size)
{
    Reader reader (data, size);
    TracksState state;
    const auto valid = reader.boolean(), muteAllowed = reader.boolean(), playing = reader.boolean();
    const auto position = reader.float64();
    const auto count = reader.int32();
    // Testing count covers the four fields before it, because one failed read makes the later ones
    // fail as well. It has to come first, as the other tests use the values.
    if (! count || ! isFiniteWithin (*position, 0.0, largestPosition) || *count < 0 || *count > maximumTracks)
        return std::nullopt;

    state.valid = *valid;
    state.muteAllowed = *muteAllowed;
    state.playing = *playing;
    state.position = *position;
    for (int i = 0; i < *count; ++i)
    {
        auto track = readTrack (reader);
        if (! track)
            return std::nullopt;
        state.tracks.push_back (std::move (*track));
    }
    return state;
}

bool isWelcome (const void* data, size_t size) { return size == 4 && readTag (data, size) == tag::RSWK; }

namespace
{
    struct Row
    {
        uint32_t messageTag;
        size_t smallest, largest;
        bool (*handle) (Reader&, const ProducerHandlers&);
    };

    template <typename Handler, typename... Args>
    bool call (const Handler& handler, Args&&... args)
    {
        // The result says that the message was accepted, not that somebody was listening, so an
        // unset handler still gives true.
        if (handler)
            handler (std::forward<Args> (args)...);
        return true;
    }

    bool acknowledgement (Reader& r, const ProducerHandlers& h)
    {
        const auto take = *r.int32();
        const auto position = *r.int64();
        return take >= 1 && position >= -1 && call (h.onAcknowledged, take, position);
    }

    bool song (Reader& r, const ProducerHandlers& h)
    {
        const auto id = r.string();
        const auto name = r.string();
        // The id is held to 64 hex digits and hyphens; the name is passed on as read, even when
        // empty.
        return id.isNotEmpty() && id.length() <= 64 && id.containsOnly (songIdCharacters) && call (h.onSong, id, name);
    }

    bool loop (Reader& r, const ProducerHandlers& h)
    {
        const auto start = *r.float64();
        const auto end = *r.float64();
        return isFiniteWithin (start, 0.0, largestPosition) && isFiniteWithin (end, 0.0, largestPosition)
               && call (h.onLoop, start, end);
    }

    bool voiceRoom (Reader& r, const ProducerHandlers& h)
    {
        const auto url = r.string();
        const auto token = r.string();
        const bool webSocketUrl = url.startsWith ("wss://") || url.startsWith ("ws://");
        return webSocketUrl && url.length() < 512 && token.isNotEmpty() && token.length() <= 4095
               && token.containsOnly (voiceTokenCharacters) && call (h.onVoiceRoom, url, token);
    }

    // The limits count the whole message, tag included: RSAK is 4 + 4 + 8 = 16 bytes. Where both
    // limits are equal, the handlers rely on that and use each read untested, so widening such a
    // row means testing its fields as well.
    const Row rows[] = {
        { tag::RSBE, 5, 5, [] (Reader&, const ProducerHandlers& h) { return call (h.onBeatEnd); } },
        { tag::RSAK, 16, 16, acknowledgement },
        { tag::RSFT, 5, 5, [] (Reader&, const ProducerHandlers& h) { return call (h.onFlacAccepted); } },
        { tag::RSNT, 5, 5, [] (Reader&, const ProducerHandlers& h) { return call (h.onNumberedAccepted); } },
        { tag::RSRC, 5, 5, [] (Reader& r, const ProducerHandlers& h) { return call (h.onRecordControl, *r.boolean()); } },
        { tag::RSPS, 5, 5, [] (Reader& r, const ProducerHandlers& h) { return call (h.onTransportPermission, *r.boolean()); } },
        { tag::RSAI, 5, 256, [] (Reader& r, const ProducerHandlers& h) { return call (h.onProducerName, r.string()); } },
        { tag::RSSG, 6, 512, song },
        { tag::RSLP, 20, 20, loop },
        { tag::RSVI, 8, 8192, voiceRoom },
    };

    bool isBeatChunk (uint32_t messageTag)
    {
        return messageTag == tag::RSP2 || messageTag == tag::RSPF || messageTag == tag::RSPO;
    }

    bool tracks (const void* data, size_t size, const ProducerHandlers& h)
    {
        const auto state = parseTracks (data, size);
        return state && call (h.onTracks, *state);
    }
} // namespace

bool dispatchProducerMessage (const void* data, size_t size, const ProducerHandlers& handlers)
{
    const auto messageTag = readTag (data, size);
    // Beat chunks are matched by tag alone; their length is left to whoever decodes them.
    if (isBeatChunk (messageTag))
        return call (handlers.onBeat, data, size);

    for (const auto& row : rows)
    {
        if (row.messageTag == messageTag && size >= row.smallest && size <= row.largest)
        {
            Reader reader (data, size);
            return row.handle (reader, handlers);
        }
    }

    // The shortest state, with no tracks, is 19 bytes: tag 4, three flags 3, position 8 and count
    // 4.
    if (messageTag == tag::RSTK && size >= 19 && size <= 65536)
        return tracks (data, size, handlers);
    return false;
}

// --- The producer's side

juce::MemoryBlock welcome() { return Writer (tag::RSWK).take(); }
// The receiving row insists on 5 bytes but does not read the flag; without it the message would be
// refused for its size.
juce::MemoryBlock flacAccepted() { return Writer (tag::RSFT).boolean (true).take(); }
juce::MemoryBlock numberedAccepted() { return Writer (tag::RSNT).boolean (true).take(); }
juce::MemoryBlock recordControl (bool record) { return Writer (tag::RSRC).boolean (record).take(); }
juce::MemoryBlock transportPermission (bool allowed) { return Writer (tag::RSPS).boolean (allowed).take(); }

// The same layout as the artist's: a name either way.
juce::MemoryBlock producerIdentity (const juce::String& producerName) { return artistIdentity (producerName); }

juce::MemoryBlock song (const juce::String& id, const juce::String& name)
{
    // The receiving row takes 512 bytes in all and refuses a longer message whole. With a
    // 36-character id, that leaves 512 - 4 - 37 - 1 = 470 bytes of UTF-8 for the name.
    return Writer (tag::RSSG).string (id).string (name).take();
}

juce::MemoryBlock loop (double start, double end) { return Writer (tag::RSLP).float64 (start).float64 (end).take(); }

juce::MemoryBlock voiceRoom (const juce::String& url, const juce::String& token)
{
    return Writer (tag::RSVI).string (url).string (token).take();
}

juce::MemoryBlock tracks (const TracksState& state)
{
    Writer writer (tag::RSTK);
    // parseTracks() and readTrack() read in exactly this order and refuse more than 128 tracks. A
    // track named "Kick" adds 4 + 5 + 10 = 19 bytes.
    writer.boolean (state.valid).boolean (state.muteAllowed).boolean (state.playing)
          .float64 (state.position).int32 ((int32_t) state.tracks.size());
    for (const auto& t : state.tracks)
        writer.int32 (t.id).string (t.name).int32 ((int32_t) t.colour).boolean (t.muted).boolean (t.second).float32 (t.level);
    return writer.take();
}

juce::MemoryBlock acknowledgement (int32_t take, int64_t position)
{
    return Writer (tag::RSAK).int32 (take).int64 (position).take();
}

juce::MemoryBlock beatEnd() { return Writer (tag::RSBE).boolean (true).take(); }

namespace
{
    struct ArtistRow
    {
        uint32_t messageTag;
        size_t smallest, largest;
        bool (*handle) (Reader&, const ArtistHandlers&);
    };

    // A string that is the last field: its zero byte ends the message.
    std::optional<juce::String> lastString (Reader& r)
    {
        // A zero byte before the end leaves bytes over, so text with a zero inside it is refused.
        auto text = r.string();
        return r.remaining() == 0 ? std::optional<juce::String> (std::move (text)) : std::nullopt;
    }

    bool artistHello (Reader& r, const ArtistHandlers& h)
    {
        const auto code = lastString (r);
        return code && code->isNotEmpty() && call (h.onHello, *code);
    }

    bool artistName (Reader& r, const ArtistHandlers& h)
    {
        const auto name = lastString (r);
        return name && call (h.onArtistName, *name);
    }

    bool numberedPiece (const void* data, size_t size, const ArtistHandlers& h)
    {
        Reader r (data, size);
        const auto takeKey = *r.int32();
        const auto sequence = *r.int32();
        // Points into the caller's message, so it is valid only as long as that data is. A wrapped
        // RSTE of 12 bytes arrives as 24 in all.
        const auto* inner = static_cast<const uint8_t*> (data) + numberedHeaderSize;
        const auto innerSize = size - numberedHeaderSize;
        const auto innerTag = readTag (inner, innerSize);
        return (innerTag == tag::RSP2 || innerTag == tag::RSPF || innerTag == tag::RSTE)
               && call (h.onNumbered, takeKey, sequence, inner, innerSize);
    }

    bool transport (Reader& r, const ArtistHandlers& h)
    {
        TransportRequest request;
        request.play = *r.boolean();
        request.second = *r.boolean();
        request.startPpq = *r.float64();
        return std::isfinite (request.startPpq) && call (h.onTransport, request);
    }

    bool trackMuteRequest (Reader& r, const ArtistHandlers& h)
    {
        TrackMute mute;
        mute.trackId = *r.int32();
        mute.trackName = r.string();
        const auto muted = r.boolean();
        // The name may run to the end and leave no flag, or bytes may follow the flag; either way
        // the request is refused.
        if (! muted || r.remaining() != 0)
            return false;
        mute.muted = *muted;
        return call (h.onTrackMute, mute);
    }

    bool condition (Reader& r, const ArtistHandlers& h)
    {
        BeatQualityReport report;
        // The row's 28 bytes are the tag and these six values of 4 bytes, so none of the reads can
        // fail.
        for (auto* field : { &report.quality, &report.delayMs, &report.cutOuts,
                             &report.cutOutsAtMost, &report.skippedTake, &report.skippedBar })
            *field = *r.int32();
        return call (h.onCondition, report);
    }

    const ArtistRow artistRows[] = {
        { tag::RSHI, 5, 256, artistHello },
        { tag::RSAI, 5, 256, artistName },
        { tag::RSTE, 12, 12, [] (Reader& r, const ArtistHandlers& h) {
              // Read in a statement of its own because C++ does not fix the order in which call
              // arguments are evaluated, and the take comes first on the wire.
              const auto take = *r.int32();
              return call (h.onTakeEnd, take, *r.int32()); } },
        { tag::RSTR, 14, 14, transport },
        { tag::RSTM, 10, 4096, trackMuteRequest },
        { tag::RSBQ, 5, 5, [] (Reader& r, const ArtistHandlers& h) { return call (h.onQualityRequest, *r.boolean()); } },
        { tag::RSBR, 5, 5, [] (Reader&, const ArtistHandlers& h) { return call (h.onRestartRequest); } },
        { tag::RSCN, 28, 28, condition },
    };
} // namespace

bool dispatchArtistMessage (const void* data, size_t size, const ArtistHandlers& handlers)
{
    const auto messageTag = readTag (data, size);
    if (messageTag == tag::RSP2 || messageTag == tag::RSPF)
        return size >= pieceHeaderSize && call (handlers.onPiece, data, size);
    // The 4 extra bytes make sure of a whole inner tag, 16 bytes at least. The inner message's own
    // size limits apply when it is dispatched in turn.
    if (messageTag == tag::RSTP)
        return size >= numberedHeaderSize + 4 && numberedPiece (data, size, handlers);

    for (const auto& row : artistRows)
    {
        if (row.messageTag == messageTag && size >= row.smallest && size <= row.largest)
        {
            Reader reader (data, size);
            return row.handle (reader, handlers);
        }
    }
    return false;
}
} // namespace ln::wire
