/*
 * Checks the binary messages between artist and producer in both directions, as exact bytes and as
 * what a receiver makes of them. Builders in ln::wire are compared with byte rows written by hand,
 * which pins the layout itself. The recorders, Heard for producer messages and ProducerHeard for
 * artist messages, fill a set of handlers with callbacks that turn each call into a short line of
 * text. A message passed to hear() goes through the real dispatch, and the resulting line, or
 * "ignored", is compared with the row. Further tests send built messages straight into the other
 * side's dispatch, so that writer and reader are shown to agree.
 */
#include "relay/BinaryMessages.h"
#include "tests/support/HandWrittenBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
using lntest::Bytes;
using lntest::le;
using lntest::operator+;

// The closing zero is part of the message: it is what lets two texts stand one after the other, as
// in RSSG, where "ab12-CD" takes 8 bytes and "Song" the next 5. An empty text is still one byte
// long.
Bytes text (const std::string& s, bool terminated = true)
{
    Bytes out (s.begin(), s.end());
    if (terminated)
        out.push_back (0);
    return out;
}

// Copies the block into a vector so that EXPECT_EQ compares length and content together and can
// print both sides when they differ.
Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

// Tags as they appear on the wire: the letters in reverse order.
const Bytes RSFT { 0x54, 0x46, 0x53, 0x52 };
// The tags are spelled out here instead of being taken from ln::tag, so a change of a tag's value
// or byte order makes the rows fail rather than moving both sides together.
const Bytes RSAK { 0x4B, 0x41, 0x53, 0x52 };
const Bytes RSSG { 0x47, 0x53, 0x53, 0x52 };
const Bytes RSVI { 0x49, 0x56, 0x53, 0x52 };
const Bytes RSLP { 0x50, 0x4C, 0x53, 0x52 };
const Bytes RSTK { 0x4B, 0x54, 0x53, 0x52 };
const Bytes RSWK { 0x4B, 0x57, 0x53, 0x52 };
const Bytes RSPO { 0x4F, 0x50, 0x53, 0x52 };
const Bytes RSBE { 0x45, 0x42, 0x53, 0x52 };
const Bytes RSAI { 0x49, 0x41, 0x53, 0x52 };
const Bytes RSHI { 0x49, 0x48, 0x53, 0x52 };
const Bytes RSTE { 0x45, 0x54, 0x53, 0x52 };
const Bytes RSTP { 0x50, 0x54, 0x53, 0x52 };
const Bytes RSTR { 0x52, 0x54, 0x53, 0x52 };
const Bytes RSTM { 0x4D, 0x54, 0x53, 0x52 };
const Bytes RSBQ { 0x51, 0x42, 0x53, 0x52 };
const Bytes RSBR { 0x52, 0x42, 0x53, 0x52 };
const Bytes RSCN { 0x4E, 0x43, 0x53, 0x52 };
const Bytes RSP2 { 0x32, 0x50, 0x53, 0x52 };
} // namespace

// Number fields are little-endian with no padding between them, and a text ends in a zero. The
// values are chosen to show the byte order: 520 is 0x0208 and must appear as 08 02 00 00, and the
// double 16.0 ends in 30 40.
TEST (OutgoingMessages, MatchTheirHandWrittenBytes)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock message;
        Bytes expected;
    };
    // Used twice: as a message of its own and as the content of the RSTP row. That row is
    // therefore 4 + 4 + 4 bytes of tag, key and sequence, then these 12 bytes unchanged, 24 in
    // all.
    const auto innerEnd = ln::wire::takeEnd (3, 17);
    const Case cases[] = {
        { "RSHI", ln::wire::hello ("ABCD2345"),
          { 0x49, 0x48, 0x53, 0x52, 'A', 'B', 'C', 'D', '2', '3', '4', '5', 0x00 } },
        { "RSAI", ln::wire::artistIdentity ("Mia"), { 0x49, 0x41, 0x53, 0x52, 'M', 'i', 'a', 0x00 } },
        { "RSTE", innerEnd, { 0x45, 0x54, 0x53, 0x52, 0x03, 0, 0, 0, 0x11, 0, 0, 0 } },
        { "RSTP", ln::wire::numbered (0x01020304, 5, innerEnd),
          { 0x50, 0x54, 0x53, 0x52, 0x04, 0x03, 0x02, 0x01, 0x05, 0, 0, 0,
            0x45, 0x54, 0x53, 0x52, 0x03, 0, 0, 0, 0x11, 0, 0, 0 } },
        { "RSTR", ln::wire::transportRequest (true, false, 16.0),
          { 0x52, 0x54, 0x53, 0x52, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0x30, 0x40 } },
        { "RSTM", ln::wire::trackMute (7, "Bass", true),
          { 0x4D, 0x54, 0x53, 0x52, 0x07, 0, 0, 0, 'B', 'a', 's', 's', 0x00, 0x01 } },
        { "RSBQ", ln::wire::beatQualityRequest (false), { 0x51, 0x42, 0x53, 0x52, 0x00 } },
        { "RSBR", ln::wire::beatRestartRequest(), { 0x52, 0x42, 0x53, 0x52, 0x01 } },
        { "RSCN", ln::wire::beatCondition ({ 1, 520, 3, 0, 2, 17 }),
          { 0x4E, 0x43, 0x53, 0x52, 0x01, 0, 0, 0, 0x08, 0x02, 0, 0, 0x03, 0, 0, 0,
            0, 0, 0, 0, 0x02, 0, 0, 0, 0x11, 0, 0, 0 } },
    };
    // EXPECT rather than ASSERT, so one wrong layout does not hide the rows after it; the name
    // tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (toBytes (c.message), c.expected) << c.name;
}

namespace
{
// Records what the dispatch made of one message.
struct Heard
{
    // The callbacks set up in the constructor hold this object's address. A copy of a Heard would
    // still write its events into the original, so use each one where it was made.
    ln::wire::ProducerHandlers handlers;
    std::vector<std::string> events;
    // The last track list that was accepted. hear() does not clear it, so after an ignored message
    // it still holds the earlier one.
    ln::wire::TracksState tracks;

    Heard()
    {
        // The size counts the whole message with its tag: a bare RSPO of 4 bytes is heard as "beat
        // 4".
        handlers.onBeat = [this] (const void*, size_t size) { events.push_back ("beat " + std::to_string (size)); };
        handlers.onBeatEnd = [this] { events.push_back ("beat end"); };
        handlers.onAcknowledged = [this] (int32_t take, int64_t position) {
            events.push_back ("ack " + std::to_string (take) + " " + std::to_string (position));
        };
        handlers.onFlacAccepted = [this] { events.push_back ("flac"); };
        handlers.onNumberedAccepted = [this] { events.push_back ("numbered"); };
        handlers.onRecordControl = [this] (bool record) { events.push_back (std::string ("record ") + (record ? "on" : "off")); };
        handlers.onTransportPermission = [this] (bool allowed) {
            events.push_back (std::string ("transport ") + (allowed ? "allowed" : "refused"));
        };
        handlers.onProducerName = [this] (const juce::String& n) { events.push_back ("name " + n.toStdString()); };
        handlers.onSong = [this] (const juce::String& id, const juce::String& name) {
            events.push_back ("song " + id.toStdString() + " " + name.toStdString());
        };
        // The cast cuts off any fraction, so rows that are to be heard should use whole positions;
        // 1000000.0 gives "loop 0 1000000".
        handlers.onLoop = [this] (double start, double end) {
            events.push_back ("loop " + std::to_string ((int) start) + " " + std::to_string ((int) end));
        };
        // The token is left out of the event. The rows with a bad token show its check by being
        // ignored, not by the text heard.
        handlers.onVoiceRoom = [this] (const juce::String& url, const juce::String&) {
            events.push_back ("voice " + url.toStdString());
        };
        // Keeps a copy of the whole state, because the event carries just the number of tracks and
        // the field checks run after the dispatch has returned.
        handlers.onTracks = [this] (const ln::wire::TracksState& state) {
            tracks = state;
            events.push_back ("tracks " + std::to_string (state.tracks.size()));
        };
    }

    // Clears the events first, so one object can serve a whole table without a row seeing the
    // result of the one before. The dispatch's return value is checked as well: it must be true
    // exactly when a callback ran, so a message that is refused must neither call a handler nor be
    // reported as taken.
    std::string hear (const Bytes& message)
    {
        events.clear();
        const bool taken = ln::wire::dispatchProducerMessage (message.data(), message.size(), handlers);
        EXPECT_EQ (taken, ! events.empty());
        return events.empty() ? "ignored" : events.front();
    }
};

// The length n does not count the closing zero: an id of 64 letters takes 65 bytes in the message.
Bytes repeat (char c, int n) { return text (std::string ((size_t) n, c)); }

// One entry of a track list: id, name, colour, the muted and second flags, level. The argument
// types set the field widths, so a track named "T" takes 4 + 2 + 4 + 2 + 4 = 16 bytes. The flags
// are fixed at muted and not second.
Bytes track (int32_t id, const std::string& name, uint32_t colour, float level)
{
    return le (id) + text (name) + le (colour) + Bytes { 0x01, 0x00 } + le (level);
}

Bytes tracksMessage (int32_t count, const Bytes& body)
{
    return RSTK + Bytes { 0x01, 0x01, 0x00 } + le (8.0) + le (count) + body;
}

// Gives the tracks the ids 0 to n - 1, so the first one also shows that id 0 is accepted.
Bytes manyTracks (int n)
{
    Bytes body;
    for (int i = 0; i < n; ++i)
        body = body + track (i, "T", 0x123456, 0.5f);
    return body;
}
} // namespace

TEST (ProducerMessages, RowsAcceptOnlyTheirSizesAndLimits)
{
    // Neither value may pass as a position. NaN needs its own rows because every ordered
    // comparison with it is false: a check that looks just for "too small" or "too large" would
    // let it through.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        Bytes message;
        std::string heard;
    };
    const Case cases[] = {
        { "RSFT of 5 bytes", RSFT + Bytes { 0x01 }, "flac" },
        { "RSFT of 6 bytes", RSFT + Bytes { 0x01, 0x00 }, "ignored" },
        { "RSBE of 5 bytes", RSBE + Bytes { 0x00 }, "beat end" },
        { "RSAK take 1 position -1", RSAK + le<int32_t> (1) + le<int64_t> (-1), "ack 1 -1" },
        { "RSAK take 0", RSAK + le<int32_t> (0) + le<int64_t> (5), "ignored" },
        { "RSAK position -2", RSAK + le<int32_t> (1) + le<int64_t> (-2), "ignored" },
        { "RSAK of 15 bytes", RSAK + le<int32_t> (1) + Bytes (7, 0), "ignored" },
        { "RSAI name", RSAI + text ("Dee"), "name Dee" },
        { "RSAI of 4 bytes", RSAI, "ignored" },
        { "RSSG hex and hyphens", RSSG + text ("ab12-CD") + text ("Song"), "song ab12-CD Song" },
        { "RSSG id of 64", RSSG + repeat ('a', 64) + text ("S"), "song " + std::string (64, 'a') + " S" },
        { "RSSG id of 65", RSSG + repeat ('a', 65) + text ("S"), "ignored" },
        { "RSSG id with g", RSSG + text ("abcg") + text ("S"), "ignored" },
        { "RSSG empty id", RSSG + text ("") + text ("S"), "ignored" },
        { "RSLP 0 to 1000000", RSLP + le (0.0) + le (1000000.0), "loop 0 1000000" },
        { "RSLP start -1", RSLP + le (-1.0) + le (16.0), "ignored" },
        { "RSLP end infinite", RSLP + le (0.0) + le (inf), "ignored" },
        { "RSLP end NaN", RSLP + le (0.0) + le (nan), "ignored" },
        { "RSLP past 1000000", RSLP + le (0.0) + le (1000000.5), "ignored" },
        { "RSVI wss", RSVI + text ("wss://voice.example") + text ("abc-_.XYZ09"), "voice wss://voice.example" },
        { "RSVI ws", RSVI + text ("ws://127.0.0.1:7880") + text ("t"), "voice ws://127.0.0.1:7880" },
        { "RSVI capital scheme", RSVI + text ("WSS://voice.example") + text ("t"), "ignored" },
        { "RSVI https", RSVI + text ("https://voice.example") + text ("t"), "ignored" },
        { "RSVI token with plus", RSVI + text ("wss://v") + text ("a+b"), "ignored" },
        { "RSVI token with slash", RSVI + text ("wss://v") + text ("a/b"), "ignored" },
        { "RSVI empty token", RSVI + text ("wss://v") + text (""), "ignored" },
        { "RSVI url of 512", RSVI + text ("wss://" + std::string (506, 'v')) + text ("t"), "ignored" },
        { "RSTK 128 tracks", tracksMessage (128, manyTracks (128)), "tracks 128" },
        { "RSTK 129 tracks", tracksMessage (129, manyTracks (129)), "ignored" },
        { "RSTK last track cut short", [] { auto m = tracksMessage (2, manyTracks (2)); m.pop_back(); return m; }(), "ignored" },
        { "RSTK negative id", tracksMessage (1, track (-1, "T", 0, 0.5f)), "ignored" },
        { "RSTK NaN level", tracksMessage (1, track (1, "T", 0, std::nanf (""))), "ignored" },
        { "RSTK position past range", RSTK + Bytes { 1, 1, 0 } + le (1000001.0) + le<int32_t> (0), "ignored" },
        { "RSTK of 18 bytes", RSTK + Bytes { 1, 1, 0 } + le (8.0) + Bytes { 0, 0, 0 }, "ignored" },
        { "RSPO of 4 bytes goes to the beat", RSPO, "beat 4" },
        { "unknown tag", Bytes { 0x58, 0x58, 0x53, 0x52, 0x01 }, "ignored" },
        { "shorter than a tag", Bytes { 0x54, 0x46 }, "ignored" },
    };
    Heard heard;
    for (const auto& c : cases)
        EXPECT_EQ (heard.hear (c.message), c.heard) << c.what;
}

TEST (ProducerMessages, TracksKeepTheirLimitedFields)
{
    Heard heard;
    const auto longName = std::string (250, 'n');
    heard.hear (tracksMessage (1, track (9, longName, 0xff123456, 2.5f)));
    // ASSERT ends the test here if the list was refused; the next line would otherwise index an
    // empty vector.
    ASSERT_EQ (heard.tracks.tracks.size(), 1u);
    const auto& t = heard.tracks.tracks[0];
    EXPECT_EQ (t.id, 9);
    EXPECT_EQ (t.name.length(), 200);
    EXPECT_EQ (t.colour, 0x123456u);
    EXPECT_TRUE (t.muted);
    EXPECT_FALSE (t.second);
    EXPECT_EQ (t.level, 1.0f);
    // These three come from the flag bytes 1, 1, 0 that tracksMessage writes, in that order; a
    // reader that swapped the last two would fail here.
    EXPECT_TRUE (heard.tracks.valid);
    EXPECT_TRUE (heard.tracks.muteAllowed);
    EXPECT_FALSE (heard.tracks.playing);
    EXPECT_EQ (heard.tracks.position, 8.0);
}

// Text with bad bytes is still accepted, with the replacement character U+FFFD standing in for
// each byte that is not part of valid UTF-8. The overlong slash of two bytes gives two of them,
// the surrogate of three bytes gives three.
TEST (ProducerMessages, TextThatIsNotUtf8IsReadSafely)
{
    const auto bad = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    const struct
    {
        const char* what;
        Bytes inside;
        juce::String read;
    } cases[] = {
        { "a lead byte followed by a letter", { 0xED }, bad },
        // JUCE's own check takes these two, and a copy of such a string writes past its end.
        { "a five-byte sequence", { 0xF8, 0x88, 0x80, 0x80, 0x80 }, juce::String::repeatedString (bad, 5) },
        { "an overlong slash", { 0xC0, 0xAF }, bad + bad },
        { "a surrogate", { 0xED, 0xA0, 0x80 }, bad + bad + bad },
    };
    for (const auto& c : cases)
    {
        Heard heard;
        // Good letters stand on both sides of the bad bytes, to show that reading picks up again
        // right after them. In the first case 0xED announces a sequence of three bytes, yet the
        // "s" behind it must survive and the closing zero must still end the name.
        const auto name = Bytes { 'D', 'r', 'u' } + c.inside + Bytes { 's', 0x00 };
        const auto replaced = "Dru" + c.read + "s";
        EXPECT_EQ (heard.hear (RSAI + name), "name " + replaced.toStdString()) << c.what;
        // The same name goes through the track list too, where more fields follow it: had the
        // reader run past the closing zero, the colour, flags and level would be read from the
        // wrong place.
        EXPECT_EQ (heard.hear (tracksMessage (1, le<int32_t> (0) + name + le<uint32_t> (0) + Bytes { 0, 0 } + le (0.5f))), "tracks 1");
        ASSERT_EQ (heard.tracks.tracks.size(), 1u);
        // Taking a substring makes a new string by walking through the one that was read, so this
        // also exercises the stored name beyond comparing it.
        EXPECT_EQ (heard.tracks.tracks[0].name.substring (1), replaced.substring (1)) << c.what;
    }
}

// A welcome is the tag and nothing else, so both the content and the exact size count. The last
// check passes the right bytes with a size of 3, which must be refused from the size given.
TEST (ProducerMessages, OnlyTheBareWelcomeIsAWelcome)
{
    const auto longer = RSWK + Bytes { 0x00 };
    EXPECT_TRUE (ln::wire::isWelcome (RSWK.data(), RSWK.size()));
    EXPECT_FALSE (ln::wire::isWelcome (longer.data(), longer.size()));
    EXPECT_FALSE (ln::wire::isWelcome (RSFT.data(), RSFT.size()));
    EXPECT_FALSE (ln::wire::isWelcome (RSWK.data(), 3));
}

// --- The producer's side of the same layouts

TEST (ProducerSideMessages, MatchTheirHandWrittenBytes)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock message;
        Bytes expected;
    };
    // muteAllowed is left at its default, and the RSTK row expects 0 for it in the second flag
    // byte.
    ln::wire::TracksState state;
    state.valid = true;
    state.playing = true;
    state.position = 2.0;
    state.tracks = { { 3, "K", 0x123456, true, false, 0.5f } };
    // Worked values: the doubles 4.0 and 12.0 end in 10 40 and 28 40, the float 0.5 is 00 00 00
    // 3F, and the position -1 is eight bytes of FF. The RSTK row is 19 bytes up to and including
    // the count, then 16 for its one track.
    const Case cases[] = {
        { "RSWK", ln::wire::welcome(), { 0x4B, 0x57, 0x53, 0x52 } },
        { "RSFT", ln::wire::flacAccepted(), { 0x54, 0x46, 0x53, 0x52, 0x01 } },
        { "RSNT", ln::wire::numberedAccepted(), { 0x54, 0x4E, 0x53, 0x52, 0x01 } },
        { "RSRC", ln::wire::recordControl (true), { 0x43, 0x52, 0x53, 0x52, 0x01 } },
        { "RSPS", ln::wire::transportPermission (false), { 0x53, 0x50, 0x53, 0x52, 0x00 } },
        { "RSAI", ln::wire::producerIdentity ("Lee"), { 0x49, 0x41, 0x53, 0x52, 'L', 'e', 'e', 0x00 } },
        { "RSSG", ln::wire::song ("ab-1", "S"), { 0x47, 0x53, 0x53, 0x52, 'a', 'b', '-', '1', 0x00, 'S', 0x00 } },
        { "RSLP", ln::wire::loop (4.0, 12.0),
          { 0x50, 0x4C, 0x53, 0x52, 0, 0, 0, 0, 0, 0, 0x10, 0x40, 0, 0, 0, 0, 0, 0, 0x28, 0x40 } },
        { "RSVI", ln::wire::voiceRoom ("ws://v", "t0"),
          { 0x49, 0x56, 0x53, 0x52, 'w', 's', ':', '/', '/', 'v', 0x00, 't', '0', 0x00 } },
        { "RSTK", ln::wire::tracks (state),
          { 0x4B, 0x54, 0x53, 0x52, 0x01, 0x00, 0x01,          // valid, mute not allowed, playing
            0, 0, 0, 0, 0, 0, 0, 0x40,                          // position 2.0
            0x01, 0, 0, 0,                                      // one track
            0x03, 0, 0, 0, 'K', 0x00, 0x56, 0x34, 0x12, 0x00,   // id 3, "K", colour
            0x01, 0x00, 0, 0, 0, 0x3F } },                      // muted, not second, level 0.5
        { "RSAK", ln::wire::acknowledgement (2, -1),
          { 0x4B, 0x41, 0x53, 0x52, 0x02, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF } },
        { "RSBE", ln::wire::beatEnd(), { 0x45, 0x42, 0x53, 0x52, 0x01 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (toBytes (c.message), c.expected) << c.name;
}

// Feeds each built message to the dispatch of the receiving side. The byte rows alone would not
// show that the reader accepts what the writer makes, such as a song id or a voice address within
// its limits.
TEST (ProducerSideMessages, AreWhatTheArtistsDispatchHears)
{
    ln::wire::TracksState state;
    // Two tracks with default fields are enough here, as the event shows just their number; the
    // fields have their own test.
    state.tracks.resize (2);
    const struct
    {
        juce::MemoryBlock message;
        std::string heard;
    } cases[] = {
        { ln::wire::flacAccepted(), "flac" },
        { ln::wire::numberedAccepted(), "numbered" },
        { ln::wire::recordControl (false), "record off" },
        { ln::wire::transportPermission (true), "transport allowed" },
        { ln::wire::producerIdentity ("Lee"), "name Lee" },
        { ln::wire::song ("ab-1", "S"), "song ab-1 S" },
        { ln::wire::loop (4.0, 12.0), "loop 4 12" },
        { ln::wire::voiceRoom ("wss://v", "t0"), "voice wss://v" },
        { ln::wire::tracks (state), "tracks 2" },
        { ln::wire::acknowledgement (2, 960), "ack 2 960" },
        { ln::wire::beatEnd(), "beat end" },
    };
    Heard heard;
    for (const auto& c : cases)
        EXPECT_EQ (heard.hear (toBytes (c.message)), c.heard) << c.heard;
    // The welcome is checked apart from the table because isWelcome recognises it and no handler
    // in Heard reports it. Each temporary block lives until the call has finished, so the pointer
    // stays valid.
    EXPECT_TRUE (ln::wire::isWelcome (ln::wire::welcome().getData(), ln::wire::welcome().getSize()));
}

namespace
{
// Records what the producer's dispatch made of one artist message.
struct ProducerHeard
{
    ln::wire::ArtistHandlers handlers;
    std::vector<std::string> events;

    ProducerHeard()
    {
        // Each handler keeps its own copy of this small function, but all copies point at this
        // object's events. As with Heard, a copied ProducerHeard would go on recording into the
        // original.
        const auto add = [this] (std::string event) { events.push_back (std::move (event)); };
        handlers.onHello = [add] (const juce::String& code) { add ("hello " + code.toStdString()); };
        handlers.onArtistName = [add] (const juce::String& name) { add ("name " + name.toStdString()); };
        handlers.onPiece = [add] (const void*, size_t size) { add ("piece " + std::to_string (size)); };
        // The inner size is reported just when the inner bytes start with the RSTE tag, and as 0
        // otherwise. Hearing 12 therefore shows both that the pointer skips the 12 bytes of tag,
        // key and sequence and that the size no longer counts them.
        handlers.onNumbered = [add] (int32_t key, int32_t sequence, const void* inner, size_t innerSize) {
            add ("numbered " + std::to_string (key) + " " + std::to_string (sequence) + " "
                 + std::to_string (ln::readTag (inner, innerSize) == ln::tag::RSTE ? innerSize : 0));
        };
        handlers.onTakeEnd = [add] (int32_t take, int32_t pieces) {
            add ("take end " + std::to_string (take) + " " + std::to_string (pieces));
        };
        handlers.onTransport = [add] (const ln::wire::TransportRequest& r) {
            add (std::string ("transport ") + (r.play ? "play" : "stop") + (r.second ? " second " : " ")
                 + std::to_string ((int) r.startPpq));
        };
        handlers.onTrackMute = [add] (const ln::wire::TrackMute& m) {
            add ("mute " + std::to_string (m.trackId) + " " + m.trackName.toStdString() + (m.muted ? " on" : " off"));
        };
        handlers.onQualityRequest = [add] (bool better) { add (better ? "better" : "more robust"); };
        handlers.onRestartRequest = [add] { add ("restart"); };
        // The six numbers are printed in the order they have in the message. The rows give them
        // mostly different values, so that two swapped fields change the text.
        handlers.onCondition = [add] (const ln::BeatQualityReport& r) {
            add ("condition " + std::to_string (r.quality) + " " + std::to_string (r.delayMs) + " "
                 + std::to_string (r.cutOuts) + " " + std::to_string (r.cutOutsAtMost) + " "
                 + std::to_string (r.skippedTake) + " " + std::to_string (r.skippedBar));
        };
    }

    // Works as Heard::hear does, with the artist's messages: the return value must agree with
    // whether a handler ran.
    std::string hear (const Bytes& message)
    {
        events.clear();
        const bool taken = ln::wire::dispatchArtistMessage (message.data(), message.size(), handlers);
        EXPECT_EQ (taken, ! events.empty());
        return events.empty() ? "ignored" : events.front();
    }
};

// Built from RSTE while the program starts. Globals in one source file are initialised in the
// order they are written, so this must stay below the tags; above them it would be built from a
// vector that does not exist yet.
const Bytes takeEnd3of17 = RSTE + le<int32_t> (3) + le<int32_t> (17);
} // namespace

TEST (ArtistMessages, RowsAcceptOnlyTheirSizesAndLimits)
{
    // The sizes are exact. RSTR is 4 + 1 + 1 + 8 = 14 bytes, RSCN is a tag and six 4-byte numbers,
    // 28 in all, and RSTM must end right after the flag that follows the name. The RSTP rows show
    // that what it wraps is checked too: a take end is passed on, but another RSTP or a name is
    // not, so numbered messages do not nest. The key 0x01020304 is heard in decimal as 16909060.
    const struct
    {
        const char* what;
        Bytes message;
        std::string heard;
    } cases[] = {
        { "RSHI code", RSHI + text ("ABCD2345"), "hello ABCD2345" },
        { "RSHI empty code", RSHI + text (""), "ignored" },
        { "RSHI bytes after the code", RSHI + text ("ABCD2345") + Bytes { 0x01 }, "ignored" },
        { "RSAI name", RSAI + text ("Mia"), "name Mia" },
        { "RSAI of 4 bytes", RSAI, "ignored" },
        { "RSTE of 12 bytes", takeEnd3of17, "take end 3 17" },
        { "RSTE of 13 bytes", takeEnd3of17 + Bytes { 0x00 }, "ignored" },
        { "RSTR of 14 bytes", RSTR + Bytes { 0x01, 0x01 } + le (16.0), "transport play second 16" },
        { "RSTR of 13 bytes", RSTR + Bytes { 0x01 } + le (16.0), "ignored" },
        { "RSTR NaN position", RSTR + Bytes { 0x00, 0x00 } + le (std::numeric_limits<double>::quiet_NaN()), "ignored" },
        { "RSTM", RSTM + le<int32_t> (7) + text ("Bass") + Bytes { 0x01 }, "mute 7 Bass on" },
        { "RSTM without its flag", RSTM + le<int32_t> (7) + text ("Bass"), "ignored" },
        { "RSTM a byte too long", RSTM + le<int32_t> (7) + text ("Bass") + Bytes { 0x00, 0x00 }, "ignored" },
        { "RSBQ of 5 bytes", RSBQ + Bytes { 0x00 }, "more robust" },
        { "RSBQ of 6 bytes", RSBQ + Bytes { 0x01, 0x00 }, "ignored" },
        { "RSBR of 5 bytes", RSBR + Bytes { 0x01 }, "restart" },
        { "RSBR of 4 bytes", RSBR, "ignored" },
        { "RSCN of 28 bytes", RSCN + le<int32_t> (1) + le<int32_t> (520) + le<int32_t> (3) + le<int32_t> (0)
                                  + le<int32_t> (2) + le<int32_t> (17), "condition 1 520 3 0 2 17" },
        { "RSCN of 27 bytes", RSCN + Bytes (23, 0), "ignored" },
        { "RSP2 of 60 bytes", RSP2 + Bytes (56, 0), "piece 60" },
        { "RSP2 of 59 bytes", RSP2 + Bytes (55, 0), "ignored" },
        { "RSTP around RSTE", RSTP + le<int32_t> (0x01020304) + le<int32_t> (5) + takeEnd3of17, "numbered 16909060 5 12" },
        { "RSTP around RSTP", RSTP + le<int32_t> (1) + le<int32_t> (5) + RSTP + Bytes (8, 0) + takeEnd3of17, "ignored" },
        { "RSTP around RSAI", RSTP + le<int32_t> (1) + le<int32_t> (5) + RSAI + text ("M"), "ignored" },
        { "RSTP of 15 bytes", RSTP + le<int32_t> (1) + le<int32_t> (5) + Bytes { 0x45, 0x54, 0x53 }, "ignored" },
        { "a producer's RSWK", RSWK, "ignored" },
        { "shorter than a tag", Bytes { 0x49, 0x48 }, "ignored" },
    };
    ProducerHeard heard;
    for (const auto& c : cases)
        EXPECT_EQ (heard.hear (c.message), c.heard) << c.what;
}

// The counterpart for the artist's messages. The key -7 shows that keys keep their sign on the
// way, and the inner size 12 that the wrapped take end arrives whole.
TEST (ArtistMessages, AreWhatTheProducersDispatchHears)
{
    const struct
    {
        juce::MemoryBlock message;
        std::string heard;
    } cases[] = {
        { ln::wire::hello ("ABCD2345"), "hello ABCD2345" },
        { ln::wire::artistIdentity ("Mia"), "name Mia" },
        { ln::wire::numbered (-7, 2, ln::wire::takeEnd (1, 2)), "numbered -7 2 12" },
        { ln::wire::takeEnd (1, 2), "take end 1 2" },
        { ln::wire::transportRequest (false, false, 8.0), "transport stop 8" },
        { ln::wire::trackMute (4, "Keys", false), "mute 4 Keys off" },
        { ln::wire::beatQualityRequest (true), "better" },
        { ln::wire::beatRestartRequest(), "restart" },
        { ln::wire::beatCondition ({ 3, 4020, 9, 1, 0, 33 }), "condition 3 4020 9 1 0 33" },
    };
    // One recorder serves all rows, as hear() starts each with an empty list.
    ProducerHeard heard;
    for (const auto& c : cases)
        EXPECT_EQ (heard.hear (toBytes (c.message)), c.heard) << c.heard;
}
