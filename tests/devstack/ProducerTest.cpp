// The artist's relay client and web socket against the devstack relay and the simulated producer:
// real processes and sockets on 127.0.0.1.

#include "devstack/producer/BeatSource.h"
#include "engine/BeatDecoder.h"
#include "engine/BeatMessage.h"
#include "relay/BinaryMessages.h"
#include "relay/RelayClient.h"
#include "tests/support/MessageLoop.h"
#include "tests/relay/support/ProducerProcess.h"
#include "tests/relay/support/RelayProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <iostream>

namespace ln::test
{
using lntest::runUntil;

namespace
{
// Given to both the producer process and the artist's client, which is what brings them into the
// same room.
const juce::String code = "PRDC2345";

struct Arrival
{
    // Taken when the message is handled here, so gaps between arrivals show the pace of the stream
    // and not its media time.
    double ms;
    BeatHeader header;
    uint8_t flags;
    juce::MemoryBlock message;
};

// The artist's side as the session controller will drive it: RSHI on every join and whenever the
// producer appears, the welcome rule, then the producer catalogue.
struct Artist
{
    // The callbacks set in the constructor capture this, so an Artist must stay where it was built
    // and not be copied or moved.
    RelayClient client { "artist" };
    wire::ProducerHandlers handlers;
    int welcomes = 0;
    // helloCoversThePeer is true from a join that found the producer present until the next "peer
    // yes", which then sends no second RSHI.
    bool welcomed = false, helloCoversThePeer = false;
    juce::StringArray events;
    std::vector<Arrival> beat;

    Artist()
    {
        client.name = "Mia";
        client.token = "account-token";
        client.onJoined = [this]
        {
            helloCoversThePeer = client.hasPeer();   // the producer already there is greeted once
            sayHello();
        };
        client.onPeer = [this] (bool present)
        {
            events.add (present ? "peer yes" : "peer no");
            // The flag is used up only by a presence of true, because the && skips the exchange
            // when the producer leaves. A later return therefore gets a fresh RSHI.
            if (present && ! std::exchange (helloCoversThePeer, false))
                sayHello();
        };
        client.onError = [this] (const juce::String& message, bool fatal) { events.add ((fatal ? "fatal: " : "error: ") + message); };
        client.onBinary = [this] (const juce::MemoryBlock& m) { received (m); };

        handlers.onBeat = [this] (const void* data, size_t size) { keepBeat (data, size); };
        handlers.onBeatEnd = [this] { events.add ("beat end"); };
        // Tests match these texts exactly, for example "ack 1 48000" for take 1; the end of a take
        // is acknowledged with position -1.
        handlers.onAcknowledged = [this] (int32_t take, int64_t position) { events.add ("ack " + juce::String (take) + " " + juce::String (position)); };
        handlers.onNumberedAccepted = [this] { events.add ("numbered"); };
        handlers.onRecordControl = [this] (bool record) { events.add (record ? "record on" : "record off"); };
        handlers.onTransportPermission = [this] (bool allowed) { events.add (allowed ? "transport allowed" : "transport refused"); };
        handlers.onProducerName = [this] (const juce::String& name) { events.add ("producer " + name); };
        handlers.onTracks = [this] (const wire::TracksState& s) { events.add (s.playing ? "tracks playing" : "tracks stopped"); };
    }

    // welcomed is cleared before joining so the new connection waits for its own welcome. The
    // welcomes total is kept, which is why a rejoin is awaited as number 2.
    void join (const juce::String& relayUrl) { welcomed = false; client.join (relayUrl, code, {}); }

    void sayHello()
    {
        welcomed = false;
        client.webSocket.sendBinary (wire::hello (code));
    }

    // Until a welcome arrives, other messages are dropped, and the welcome itself is not
    // dispatched. Each RSHI closes this gate again.
    void received (const juce::MemoryBlock& m)
    {
        if (! welcomed)
        {
            welcomed = wire::isWelcome (m.getData(), m.getSize());
            welcomes += welcomed ? 1 : 0;
            return;
        }
        wire::dispatchProducerMessage (m.getData(), m.getSize(), handlers);
    }

    // The bytes are copied into the Arrival so that a test can decode the whole stream after it
    // has ended. A message that cannot be read leaves an event instead of a beat entry.
    void keepBeat (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*> (data);
        if (const auto opus = readOpusBeatMessage (bytes, size))
            beat.push_back ({ juce::Time::getMillisecondCounterHiRes(), opus->header, opus->flags, { data, size } });
        else
            events.add ("not an RSPO message");
    }

    // A failed ASSERT returns from this function only; the calling test is marked as failed but
    // carries on.
    void send (const juce::MemoryBlock& m) { ASSERT_TRUE (client.webSocket.sendBinary (m)); }

    // Events are never cleared, so one that came before the call satisfies it at once. To wait for
    // a repeat, count something instead, as waitForWelcome does.
    bool waitForEvent (const juce::String& event, int timeLimitMs = 10000)
    {
        return runUntil ([&] { return events.contains (event); }, timeLimitMs);
    }

    bool waitForWelcome (int count = 1) { return runUntil ([&] { return welcomes >= count; }); }
};

class ProducerSession : public testing::Test
{
protected:
    // The producer is started before the artist joins. Options must be complete here, since the
    // scripted commands run on the welcome this function waits for.
    void start (const juce::StringArray& producerOptions)
    {
        producer = std::make_unique<ProducerProcess> (relay.url(), code, producerOptions);
        artist.join (relay.url());
        ASSERT_TRUE (artist.waitForWelcome());
    }

    // Lets the beat stream for a while; the wait has a bound, not a deadline.
    void listen (int milliseconds) { runUntil ([] { return false; }, milliseconds); }

    // Members are destroyed in reverse order: the artist goes first, then the producer, and the
    // relay outlives both.
    RelayProcess relay;
    std::unique_ptr<ProducerProcess> producer;
    Artist artist;
};

TEST_F (ProducerSession, welcomesTheArtistAndSaysWhoItIs)
{
    start ({ "--name", "Sam", "--on-welcome", "send RSAI", "--on-welcome", "send RSPS 1" });
    EXPECT_TRUE (artist.waitForEvent ("transport allowed"));
    // The script sends RSAI before RSPS 1, so the name is expected in the entry just before the
    // permission.
    EXPECT_EQ (artist.events.indexOf ("producer Sam"), artist.events.indexOf ("transport allowed") - 1);

    const auto log = producer->logEntries();
    ASSERT_FALSE (log.isEmpty());
    EXPECT_EQ (log[0]["tag"], juce::var ("RSHI"));
    EXPECT_EQ (log[0]["code"], juce::var (code));
}

TEST_F (ProducerSession, streamsTheBeatInWholeTwentyMillisecondStretchesAtRealTimePace)
{
    start ({ "--bpm", "90", "--metre", "3/4", "--on-welcome", "play 0" });
    listen (3000);

    const auto& beat = artist.beat;
    ASSERT_GT (beat.size(), 10u);
    EXPECT_TRUE (beat.front().flags & OpusBeatMessage::startFlag);
    // At 90 bpm in 3/4 a bar lasts 2 seconds or 96000 samples, so message 100 opens the second bar
    // and the three seconds of listening cross a bar line.
    const devstack::Tempo tempo { 90.0, 3, 4 };
    for (size_t i = 0; i < beat.size(); ++i)
    {
        const auto& h = beat[i].header;
        // 960 samples are 20 ms at 48000 Hz, so message 3 must start at sample 2880. A lost,
        // repeated or reordered message breaks this equality.
        EXPECT_EQ (h.transport.startSample, (int64_t) i * 960) << i;
        EXPECT_EQ (h.numSamples, 960);
        EXPECT_DOUBLE_EQ (h.transport.startPpq, tempo.ppqAt (h.transport.startSample));
        EXPECT_EQ (h.transport.bar, tempo.barAt (h.transport.startSample));
        EXPECT_EQ (h.transport.bpm, 90.0);
        EXPECT_EQ (h.transport.numerator, 3);
        EXPECT_EQ (h.transport.denominator, 4);
        EXPECT_EQ (h.transport.sampleRate, 48000.0);
        if (i > 0)
        {
            EXPECT_FALSE (beat[i].flags & OpusBeatMessage::startFlag) << i;
        }
    }

    // The decoder gets every stretch but the audio still in the lookahead, and the clicks are there.
    BeatDecoder decoder;
    int64_t decoded = 0;
    float loudest = 0.0f;
    for (const auto& arrival : beat)
        decoder.decode (static_cast<const uint8_t*> (arrival.message.getData()), arrival.message.getSize(),
                        [&] (Piece&& piece) { decoded += piece.length(); loudest = std::max (loudest, piece.audio.getMagnitude (0, piece.length())); });
    EXPECT_GE (decoded, (int64_t) (beat.size() - 1) * 960);
    EXPECT_GT (loudest, 0.3f);

    // Media time against wall time, with room for a loaded machine: no burst, no crawl.
    const auto mediaMs = (double) beat.size() * 20.0;
    // The arrivals span one gap fewer than there are messages, so the last message's own 20 ms is
    // added: 11 messages at perfect pace give 200 + 20 = 220 ms on both sides.
    const auto elapsedMs = beat.back().ms - beat.front().ms + 20.0;
    std::cout << beat.size() << " RSPO messages: " << mediaMs << " ms of beat in " << elapsedMs << " ms\n";
    EXPECT_LE (mediaMs, elapsedMs + 1000.0);
    EXPECT_GE (mediaMs, elapsedMs * 0.5);
}

TEST_F (ProducerSession, aStopEndsTheStreamThenMarksTheStop)
{
    start ({ "--on-welcome", "play 0" });
    // Some beat must have arrived before the stop, or there would be no stream to end.
    ASSERT_TRUE (runUntil ([&] { return artist.beat.size() >= 5; }));
    artist.send (wire::transportRequest (false, false, 0.0));
    ASSERT_TRUE (artist.waitForEvent ("beat end"));
    EXPECT_TRUE (artist.beat.back().flags & OpusBeatMessage::endFlag);
    EXPECT_TRUE (artist.waitForEvent ("tracks stopped"));

    // The end message flushes the encoder's lookahead, so the last stretch decodes whole.
    BeatDecoder decoder;
    int64_t decoded = 0;
    for (const auto& arrival : artist.beat)
        decoder.decode (static_cast<const uint8_t*> (arrival.message.getData()), arrival.message.getSize(),
                        [&] (Piece&& piece) { decoded += piece.length(); });
    // Exact here, unlike the test above, which stops listening in mid-stream and allows up to one
    // message to be held back.
    EXPECT_EQ (decoded, (int64_t) artist.beat.size() * 960);
}

TEST_F (ProducerSession, aDroppedConnectionIsLostAndARejoinIsWelcomedAgain)
{
    start ({});
    RelayControl control (relay.url());
    // The relay cuts only the artist's connection; the producer process is left running and greets
    // the artist again after the rejoin.
    ASSERT_TRUE (control.command (R"({"control": "drop", "room": ")" + code + R"(", "role": "artist"})"));
    ASSERT_TRUE (artist.waitForEvent ("error: Connection lost"));
    EXPECT_FALSE (artist.client.isJoined());

    artist.join (relay.url());
    EXPECT_TRUE (artist.waitForWelcome (2));
}

TEST_F (ProducerSession, scriptedEventsStallJumpAndControlRecording)
{
    // The stall and the jump are placed in beat time, so the 600 ms pause does not use up any of
    // the 1000 ms before the jump.
    start ({ "--on-welcome", "play 0", "--on-welcome", "at 400 stall 600", "--on-welcome", "at 1000 jump 8",
             "--on-welcome", "at-bar 9 send RSRC 1" });
    ASSERT_TRUE (artist.waitForEvent ("record on"));

    const auto& beat = artist.beat;
    const devstack::Tempo tempo;
    // The loop starts at 1, so 0 is free to mean that no jump has been seen, and the check inside
    // catches a second one.
    size_t jumpAt = 0;
    double longestGapMs = 0.0;
    for (size_t i = 1; i < beat.size(); ++i)
    {
        longestGapMs = std::max (longestGapMs, beat[i].ms - beat[i - 1].ms);
        if (beat[i].header.transport.startSample != beat[i - 1].header.transport.startSample + 960)
        {
            EXPECT_EQ (jumpAt, 0u) << "a second discontinuity at " << i;
            jumpAt = i;
        }
    }
    ASSERT_EQ (jumpAt, 50u);   // 1000 ms of beat in 20 ms messages
    EXPECT_EQ (beat[jumpAt].header.transport.startSample, tempo.sampleAtBar (8));
    EXPECT_EQ (beat[jumpAt].header.transport.bar, 8);
    EXPECT_GE (longestGapMs, 300.0);   // the stall sent nothing; a busy machine only lengthens gaps
    // The record command is tied to bar 9, so the last beat held when it arrives must already lie
    // in that bar.
    EXPECT_EQ (beat.back().header.transport.bar, 9);
}

TEST_F (ProducerSession, aScriptedDropMakesTheProducerLeaveAndComeBack)
{
    start ({ "--on-welcome", "at 0 drop 300", "--on-welcome", "play" });
    ASSERT_TRUE (artist.waitForEvent ("peer no"));
    // The artist does not rejoin: the second welcome answers the RSHI that onPeer sends when the
    // producer comes back.
    EXPECT_TRUE (artist.waitForWelcome (2));
    EXPECT_TRUE (artist.client.isJoined());
}

//==============================================================================
struct TakeCase
{
    const char* name;
    // numbered wraps each message with a sequence number, and flac picks the encoding of the
    // pieces.
    bool numbered, flac;
};

// GoogleTest finds this by its name and argument type; without it a failure would show the case as
// raw bytes.
void PrintTo (const TakeCase& c, std::ostream* os) { *os << c.name; }

class Takes : public ProducerSession, public testing::WithParamInterface<TakeCase>
{
protected:
    // A 100 ms mono sawtooth repeating every 100 samples. Its level tells the pieces apart: 0.5
    // runs from -0.5 to 0.49. The position assumes 120 bpm, so sample 48000 is 2.0 quarter notes
    // and 52800 is 2.2.
    static Piece takePiece (int64_t startSample, float level)
    {
        Piece piece;
        piece.take = 1;
        piece.startSample = startSample;
        piece.startPpq = startSample * 120.0 / (48000.0 * 60.0);
        piece.audio.setSize (1, 4800);
        for (int i = 0; i < 4800; ++i)
            piece.audio.setSample (0, i, level * (float) ((i % 100) - 50) / 50.0f);
        return piece;
    }

    juce::MemoryBlock message (const Piece& piece) const
    {
        return GetParam().flac ? writeFlacMessage (piece) : writeUncompressedMessage (piece);
    }

    // The sequence is used only in the numbered case; otherwise the inner message goes out as it
    // is.
    void sendPiece (const juce::MemoryBlock& inner, int32_t sequence)
    {
        artist.send (GetParam().numbered ? wire::numbered (0x5eed, sequence, inner) : inner);
    }
};

TEST_P (Takes, areAcknowledgedAndAssembledAtTheirPosition)
{
    start (GetParam().numbered ? juce::StringArray { "--on-welcome", "send RSNT" } : juce::StringArray {});
    if (GetParam().numbered)
    {
        // Numbered messages are sent only after the producer has said it accepts them.
        ASSERT_TRUE (artist.waitForEvent ("numbered"));
    }

    // Out of order, as a resend after a reconnection would bring them.
    const auto first = takePiece (48000, 0.5f), second = takePiece (52800, 0.25f);
    sendPiece (message (second), 1);
    sendPiece (message (first), 0);
    // States that take 1 has two pieces, so the producer can tell whether it is complete.
    sendPiece (wire::takeEnd (1, 2), 2);

    const auto n = GetParam().numbered;
    ASSERT_TRUE (artist.waitForEvent ("ack 1 -1"));
    // Pieces are acknowledged in the order sent, the later one first. The numbered case names the
    // sequence, the other the start sample.
    EXPECT_EQ (artist.events.indexOf (n ? "ack 1 1" : "ack 1 52800"), artist.events.indexOf ("ack 1 -1") - 2);
    EXPECT_EQ (artist.events.indexOf (n ? "ack 1 0" : "ack 1 48000"), artist.events.indexOf ("ack 1 -1") - 1);

    juce::WavAudioFormat format;
    // The reader takes over the released stream, and the true argument deletes it if the file
    // cannot be opened.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (producer->takeFile (1).createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->metadataValues[juce::WavAudioFormat::bwavTimeReference], "48000");
    // The first piece ends at 48000 + 4800 = 52800, just where the second starts, so the file
    // holds 9600 samples without a gap.
    ASSERT_EQ (reader->lengthInSamples, 9600);
    juce::AudioBuffer<float> take (1, 9600);
    reader->read (&take, 0, 9600, 0, true, false);
    // Uncompressed pieces must come back bit for bit; FLAC stores integers, so rounding is allowed
    // for.
    const auto tolerance = GetParam().flac ? 1.0e-6f : 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        ASSERT_NEAR (take.getSample (0, i), first.audio.getSample (0, i), tolerance) << i;
        ASSERT_NEAR (take.getSample (0, 4800 + i), second.audio.getSample (0, i), tolerance) << i;
    }

    const auto log = producer->logEntries();
    const auto& end = log.getReference (log.size() - 1);
    // In the numbered case the last log entry is the RSTP wrapper, and the take's own fields sit
    // under "inner".
    const auto& fields = n ? end["inner"] : end;
    EXPECT_EQ (end["tag"], juce::var (n ? "RSTP" : "RSTE"));
    EXPECT_EQ (fields["take"], juce::var (1));
    EXPECT_EQ (fields["pieces"], juce::var (2));
}

INSTANTIATE_TEST_SUITE_P (ProducerSession, Takes, testing::Values (
    TakeCase { "byStartSample", false, false },
    TakeCase { "bySequenceOnceNumbered", true, false },
    TakeCase { "flacPieces", false, true }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace ln::test
