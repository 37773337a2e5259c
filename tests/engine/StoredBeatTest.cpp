/*
 * Takes stored beats from container bytes to playback and checks the stages on the way. The tests
 * build pieces, pack them with containerOf and load them with storedFrom, which gives null when
 * the container is refused. On a loaded beat, seek turns a musical position into a cursor of piece
 * index and sample offset, and read or StoredBeatFeeder then moves on from there through one run,
 * a stretch of pieces that follow on from each other at one rate. At 120 bpm and 48 kHz a quarter
 * note is 24000 samples, which is how most offsets below are worked out.
 */
#include "engine/BeatBuffer.h"
#include "engine/BeatMessage.h"
#include "engine/MessageContainer.h"
#include "engine/StoredBeat.h"
#include "engine/StoredBeatFeeder.h"
#include "tests/engine/BeatPlayer.h"
#include "tests/support/HostileBeats.h"
#include "tests/support/OpusBeatSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ln::test
{
namespace
{

using Bytes = std::vector<uint8_t>;

// One malformed blob. The name becomes the last part of the test's name, so it must be unique and
// hold only letters, digits or underscores.
struct ContainerCase
{
    const char* name;
    Bytes blob;
};

// Hand-written LNM1 blobs: magic "1MNL", an int32 count, then int32-length records.
const ContainerCase brokenContainers[] = {
    { "SevenBytes", { '1', 'M', 'N', 'L', 0x00, 0x00, 0x00 } },
    { "MagicInReadingOrder", { 'L', 'N', 'M', '1', 0x00, 0x00, 0x00, 0x00 } },
    { "CountNegative", { '1', 'M', 'N', 'L', 0xFF, 0xFF, 0xFF, 0xFF } },
    { "CountAboveTenMillion", { '1', 'M', 'N', 'L', 0x81, 0x96, 0x98, 0x00 } },
    { "RecordRunsPastTheEnd", { '1', 'M', 'N', 'L', 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
    { "RecordLengthNegative", { '1', 'M', 'N', 'L', 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF } },
    { "RecordLengthCutShort", { '1', 'M', 'N', 'L', 0x01, 0x00, 0x00, 0x00, 0x00, 0x00 } },
    { "FewerRecordsThanCounted", { '1', 'M', 'N', 'L', 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07 } },
};

class BrokenContainer : public testing::TestWithParam<ContainerCase> {};

// A blob is refused even when part of it can be read: in FewerRecordsThanCounted the first record
// (length 1, byte 0x07) is complete, but the count of 2 asks for a second one that is not there.
TEST_P (BrokenContainer, IsRejectedWhole)
{
    EXPECT_FALSE (readMessageContainer (GetParam().blob.data(), GetParam().blob.size()).has_value());
}

INSTANTIATE_TEST_SUITE_P (Lnm1, BrokenContainer, testing::ValuesIn (brokenContainers),
                          [] (const testing::TestParamInfo<ContainerCase>& info) { return std::string (info.param.name); });

// The second record has length 0 and must come back as an empty message, not be skipped. The two
// 0xEE bytes lie beyond the counted records and must not cause a refusal.
TEST (MessageContainer, ReadsRecordsInOrderAndIgnoresWhatFollows)
{
    const Bytes blob { '1', 'M', 'N', 'L', 0x02, 0x00, 0x00, 0x00,
                       0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c',
                       0x00, 0x00, 0x00, 0x00,
                       0xEE, 0xEE };
    const auto messages = readMessageContainer (blob.data(), blob.size());
    // This and the size are asserted, since the lines below would otherwise read an empty optional
    // or index past the end.
    ASSERT_TRUE (messages.has_value());
    ASSERT_EQ (messages->size(), 2u);
    EXPECT_EQ (std::string ((const char*) (*messages)[0].data, (*messages)[0].size), "abc");
    EXPECT_EQ ((*messages)[1].size, 0u);
}

TEST (MessageContainer, TenMillionRecordsIsTheMost)
{
    // Builds a well-formed blob for the given count: an 8-byte header, then 4 zero bytes per
    // record, each of which reads as a record of length 0. With all the records present, only the
    // count can decide between acceptance and refusal.
    const auto withCount = [] (uint32_t count)
    {
        Bytes blob (8 + 4 * (size_t) count, 0x00);
        std::copy_n ("1MNL", 4, blob.begin());
        // Lowest byte first: 10,000,000 is 0x00989680 and is written as 80 96 98 00.
        for (int i = 0; i < 4; ++i)
            blob[4 + (size_t) i] = (uint8_t) (count >> (8 * i));
        return blob;
    };
    const auto most = withCount (10'000'000);
    EXPECT_TRUE (readMessageContainer (most.data(), most.size()).has_value());
    const auto tooMany = withCount (10'000'001);
    EXPECT_FALSE (readMessageContainer (tooMany.data(), tooMany.size()).has_value());
}

// Packs the pieces in the order given, uncompressed, so that tests can compare the loaded samples
// for exact equality.
juce::MemoryBlock containerOf (const std::vector<Piece>& pieces)
{
    std::vector<juce::MemoryBlock> messages;
    for (const auto& piece : pieces)
        messages.push_back (writeUncompressedMessage (piece));
    return writeMessageContainer (messages);
}

// Null means the container was refused or held no audio for a beat. deviceRate is the rate the
// loaded pieces are expected to have, whatever rate they were written at.
std::shared_ptr<const StoredBeat> storedFrom (const juce::MemoryBlock& blob, double deviceRate = 48000.0)
{
    return StoredBeat::fromContainer (static_cast<const uint8_t*> (blob.getData()), blob.getSize(), deviceRate);
}

TEST (StoredBeatContainer, OneBrokenRecordRejectsTheWholeBeat)
{
    auto blob = containerOf ({ beatPiece (0, 960), beatPiece (960, 960) });
    // The last record now declares one byte more than is left. The first is still whole, yet no
    // beat may come of it.
    blob.setSize (blob.getSize() - 1);
    EXPECT_EQ (storedFrom (blob), nullptr);
}

TEST (StoredBeatContainer, KeepsTheBeatsPiecesInOrderFromEveryLayout)
{
    // Same place and length as a beat piece could have, but with a take number, which keeps it out
    // of the beat. The five-byte EBSR message adds no piece either.
    auto take = beatPiece (960, 960);
    take.take = 3;
    std::vector<juce::MemoryBlock> messages { writeUncompressedMessage (beatPiece (0, 960)),
                                              writeUncompressedMessage (take),
                                              juce::MemoryBlock ("EBSR\x01", 5) };
    for (auto& message : opusBeatMessages (stereoTone (4800, 441.0), 48000.0, true))
        messages.push_back (message);
    const auto beat = storedFrom (writeMessageContainer (messages));

    ASSERT_NE (beat, nullptr);
    ASSERT_GE (beat->pieces().size(), 2u);
    EXPECT_EQ (beat->pieces()[0].startSample, 0);
    EXPECT_EQ (beat->pieces()[1].startSample, 0);   // the Opus stream, not the take piece
    // The stream may be split into several pieces, so only their total length is checked, not
    // their number.
    int64_t opusSamples = 0;
    for (size_t i = 1; i < beat->pieces().size(); ++i)
        opusSamples += beat->pieces()[i].length();
    EXPECT_EQ (opusSamples, 4800);
}

// Both containers are well formed; the second has no records at all. Null therefore also stands
// for a readable container with nothing to play.
TEST (StoredBeatContainer, WithoutAudioThereIsNoBeat)
{
    EXPECT_EQ (storedFrom (writeMessageContainer ({ juce::MemoryBlock ("EBSR\x01", 5) })), nullptr);
    EXPECT_EQ (storedFrom (writeMessageContainer ({})), nullptr);
}

TEST (StoredBeatContainer, AWideBeatKeepsOnlyTheTwoChannelsThatPlay)
{
    auto wide = beatPiece (0, 4800);
    // Keeps the samples already there and zeroes the added channels, so channel 1 still holds the
    // values compared below.
    wide.audio.setSize (8, 4800, true, true);
    const auto beat = storedFrom (containerOf ({ wide }));
    ASSERT_NE (beat, nullptr);
    ASSERT_EQ (beat->pieces()[0].audio.getNumChannels(), 2);
    EXPECT_EQ (beat->pieces()[0].audio.getSample (1, 99), beatSampleAt (99, 1));
}

// A silent mono RSPF message at 8 kHz: its FLAC frames repeat one value, so a few bytes declare and
// decode to a long stretch.
juce::MemoryBlock silentFlacMessage (int length)
{
    // Starts from an empty piece to get the 8 kHz timing, then sizes the audio. setSize leaves new
    // samples undefined, so the clear is what makes them silent.
    auto piece = beatPiece (0, 0, 120.0, 4, 4, 8000.0);
    piece.audio.setSize (1, length);
    piece.audio.clear();
    return writeFlacMessage (piece);
}

// Splits the length into messages of ringCapacity samples plus one for the remainder, which is
// empty when the length divides evenly. The full message is encoded once and copied. All of them
// start at sample 0, so what the cases vary is the summed length.
std::vector<juce::MemoryBlock> flacMessagesOfLength (int64_t length)
{
    const auto longest = BeatBuffer::ringCapacity;
    const auto full = silentFlacMessage (longest);
    std::vector<juce::MemoryBlock> messages ((size_t) (length / longest), full);
    messages.push_back (silentFlacMessage ((int) (length % longest)));
    return messages;
}

// The container is a function, not a blob, so that these large inputs are built when their test
// runs and not while the program starts up.
struct DeclaredCase
{
    const char* name;
    juce::MemoryBlock (*container)();
    bool kept;
};

// Built for an 8 kHz device, where half an hour is 14,400,000 samples.
const DeclaredCase declaredLengths[] = {
    { "HalfAnHourOfFlacIsKept", [] { return writeMessageContainer (flacMessagesOfLength (14'400'000)); }, true },
    { "OneSampleMoreIsRefused", [] { return writeMessageContainer (flacMessagesOfLength (14'400'001)); }, false },
    { "SilenceOpusWouldFillInIsRefusedUndecoded", [] { return writeMessageContainer (silentOpusStretches (8)); }, false },
    { "FlacStreamsClaimingWhatTheyDoNotHold", amplifyingFlacContainer, false },
};

class StoredBeatLength : public testing::TestWithParam<DeclaredCase> {};

TEST_P (StoredBeatLength, IsHalfAnHourAtMostAtTheDeviceRate)
{
    const auto beat = storedFrom (GetParam().container(), 8000.0);
    // Covers the refused cases completely; the rest of the test needs a beat.
    ASSERT_EQ (beat != nullptr, GetParam().kept);
    if (beat == nullptr)
        return;
    int64_t held = 0;
    for (const auto& piece : beat->pieces())
    {
        EXPECT_EQ (piece.sampleRate, 8000.0);
        held += piece.length();
    }
    EXPECT_EQ (held, 14'400'000);
}

INSTANTIATE_TEST_SUITE_P (Lnm1, StoredBeatLength, testing::ValuesIn (declaredLengths),
                          [] (const testing::TestParamInfo<DeclaredCase>& info) { return std::string (info.param.name); });

// startPpq is set apart from startSample, so that a test can place pieces with gaps or overlaps in
// musical time.
Piece pieceAt (int64_t startSample, int length, double startPpq, double rate = 48000.0)
{
    auto piece = beatPiece (startSample, length, 120.0, 4, 4, rate);
    piece.startPpq = startPpq;
    return piece;
}

// Two runs: one second from sample 0 (ppq 0 to 2) in two pieces, then after a gap one from 96000 (ppq 4 to 6).
std::shared_ptr<const StoredBeat> twoRuns()
{
    return storedFrom (containerOf ({ pieceAt (0, 24000, 0.0), pieceAt (24000, 24000, 1.0), pieceAt (96000, 48000, 4.0) }));
}

// An empty piece means that seek must find nothing, and the offset is then not looked at.
struct SeekCase
{
    const char* name;
    double ppq;
    std::optional<size_t> piece;
    int offset;
};

class StoredBeatSeek : public testing::TestWithParam<SeekCase> {};

TEST_P (StoredBeatSeek, FindsThePlaceToStart)
{
    const auto cursor = twoRuns()->seek (GetParam().ppq);
    ASSERT_EQ (cursor.has_value(), GetParam().piece.has_value());
    if (! cursor)
        return;
    EXPECT_EQ (cursor->piece, *GetParam().piece);
    EXPECT_EQ (cursor->offset, GetParam().offset);
}

// InsideAPiece: ppq 1.5 is half a quarter into the piece that starts at 1.0, so 0.5 * 24000 gives
// offset 12000. A position before the beat or in the gap moves forward to the next piece's first
// sample. The end is exclusive: 6.0 finds nothing, while one sample earlier is offset 47999 of the
// last piece.
INSTANTIATE_TEST_SUITE_P (
    Positions, StoredBeatSeek,
    testing::Values (SeekCase { "BeforeTheFirstPiece", -3.0, 0, 0 }, SeekCase { "AtTheStart", 0.0, 0, 0 },
                     SeekCase { "InsideAPiece", 1.5, 1, 12000 }, SeekCase { "InTheGap", 3.0, 2, 0 },
                     SeekCase { "LastSample", 6.0 - 1.0 / 24000.0, 2, 47999 },
                     SeekCase { "AtTheEnd", 6.0, std::nullopt, 0 }, SeekCase { "PastTheEnd", 100.0, std::nullopt, 0 },
                     SeekCase { "NotANumber", std::nan (""), std::nullopt, 0 }),
    [] (const testing::TestParamInfo<SeekCase>& info) { return std::string (info.param.name); });

TEST (StoredBeatSeek, PrefersTheRunThatReachesFurthest)
{
    // Both runs hold ppq 1.5; the second one goes on to ppq 5.
    const auto beat = storedFrom (containerOf ({ pieceAt (0, 48000, 0.0), pieceAt (500000, 96000, 1.0) }));
    // The second piece starts at ppq 1.0, so its offset is 0.5 * 24000 = 12000. The first run
    // would end at ppq 2.
    const auto cursor = beat->seek (1.5);
    ASSERT_TRUE (cursor.has_value());
    EXPECT_EQ (cursor->piece, 1u);
    EXPECT_EQ (cursor->offset, 12000);
}

// With nothing read, first stays 0 and unbroken stays true, so samples has to be checked along
// with them.
struct ReadOut
{
    int64_t first = 0;
    int64_t samples = 0;
    bool unbroken = true;
};

// Reads 20 ms at a time to the end of the cursor's run.
ReadOut readToTheEnd (const StoredBeat& beat, StoredBeat::Cursor cursor)
{
    ReadOut out;
    std::optional<int64_t> expected;
    // read moves the cursor on and returns nothing at the end of the run, which ends the loop. The
    // cursor is this function's own copy, so the caller's stays where it was.
    while (const auto piece = beat.read (cursor, 960))
    {
        if (! expected)
            out.first = piece->startSample;
        out.unbroken = out.unbroken && (! expected || piece->startSample == *expected);
        // The next piece has to start exactly here; a skipped or repeated sample clears unbroken
        // for good.
        expected = piece->startSample + piece->length();
        out.samples += piece->length();
    }
    return out;
}

TEST (StoredBeatRead, PlaysOnlyTheRunOfTheCursor)
{
    const auto beat = twoRuns();
    // ppq 0.5 is sample 12000 of the first piece. Reading crosses into the second piece at 24000
    // and stops at 48000, before the gap.
    const auto fromFirstRun = readToTheEnd (*beat, *beat->seek (0.5));
    EXPECT_EQ (fromFirstRun.first, 12000);
    EXPECT_EQ (fromFirstRun.samples, 48000 - 12000);
    EXPECT_TRUE (fromFirstRun.unbroken);

    const auto fromSecondRun = readToTheEnd (*beat, *beat->seek (4.0));
    EXPECT_EQ (fromSecondRun.first, 96000);
    EXPECT_EQ (fromSecondRun.samples, 48000);
}

TEST (StoredBeatRead, AnotherRateEndsTheRun)
{
    // The second piece follows on in sample number (48000) and in ppq (2.0), which leaves the rate
    // as the difference that ends the run.
    const auto beat = storedFrom (containerOf ({ pieceAt (0, 48000, 0.0), pieceAt (48000, 44100, 2.0, 44100.0) }));
    EXPECT_EQ (readToTheEnd (*beat, { 0, 0 }).samples, 48000);
}

TEST (StoredBeatRead, PieceFollowsTheSubPieceRule)
{
    const auto beat = twoRuns();
    // Starts inside a piece, so the result's sample number, ppq and audio must all shift by 100.
    // The caller's cursor moves by the 960 samples read, to 1060.
    StoredBeat::Cursor cursor { 0, 100 };
    const auto piece = beat->read (cursor, 960);
    ASSERT_TRUE (piece.has_value());
    EXPECT_EQ (piece->startSample, 100);
    EXPECT_DOUBLE_EQ (piece->startPpq, 100.0 * 120.0 / (48000.0 * 60.0));
    EXPECT_EQ (piece->audio.getSample (1, 0), beatSampleAt (100, 1));
    EXPECT_EQ (cursor.offset, 1060);
}

// Where beatRate and builtFor differ, the audio is converted on loading; where builtFor and
// deviceRate differ, that is left to playback.
struct FeedCase
{
    double beatRate;
    double builtFor;     // the device rate when the beat was loaded
    double deviceRate;   // the one it plays on
};

class StoredBeatFeeding : public testing::TestWithParam<FeedCase> {};

// The tick feeds every 50 ms while the audio side plays: about a second stays buffered, the run plays
// through unbroken, and its end is marked as the producer's stop.
TEST_P (StoredBeatFeeding, KeepsAboutASecondBufferedAndMarksTheEnd)
{
    const auto [beatRate, builtFor, deviceRate] = GetParam();
    const auto length = (int) (beatRate * 3);
    const auto beat = storedFrom (containerOf ({ pieceAt (0, length, 0.0, beatRate) }), builtFor);
    for (const auto& piece : beat->pieces())
        ASSERT_EQ (piece.sampleRate, builtFor);
    BeatPlayer player;
    StoredBeatFeeder feeder;
    feeder.start (beat, *beat->seek (0.0));

    // Rounded down, so a tick plays at most the 50 ms that nowMs advances by.
    const auto blocksPerTick = (int) (deviceRate * 0.05) / BeatPlayer::blockLength;
    auto nowMs = 1000.0;
    // The limit of 200 ticks is 10 s for a 3 s beat: a feeder that does not finish fails the check
    // below instead of hanging the test.
    for (int tick = 0; tick < 200 && feeder.isPlaying(); ++tick, nowMs += 50.0)
    {
        feeder.feed (player.buffer, deviceRate, nowMs);
        // The feed that reaches the end may leave less than a second, so the bounds hold only
        // while playing. At 48 kHz they are 48000 and 48962 samples: a second, plus 20 ms and two
        // samples.
        if (feeder.isPlaying())
        {
            EXPECT_GE (player.buffer.numBuffered(), deviceRate);
            EXPECT_LT (player.buffer.numBuffered(), deviceRate * 1.02 + 2);
        }
        for (int i = 0; i < blocksPerTick; ++i)
            player.playBlock();
    }
    EXPECT_FALSE (feeder.isPlaying());
    EXPECT_TRUE (player.buffer.producerMarksStops);
    player.playUntilDry();

    // In samples of the device: 132300 at 44.1 kHz become 144000 at 48 kHz.
    const auto expectedEnd = (int64_t) std::ceil (deviceRate * length / beatRate);
    int64_t position = 0;
    // Each run must start where the one before ended, so the final sum also rules out gaps and
    // repeats.
    for (const auto& run : player.runs)
    {
        ASSERT_FALSE (run.fromReplay);
        ASSERT_EQ (run.position, position);
        position += run.count;
    }
    EXPECT_EQ (position, expectedEnd);
    EXPECT_EQ (player.buffer.level, 0);   // arrival times follow the beat's clock: never late
}

INSTANTIATE_TEST_SUITE_P (Rates, StoredBeatFeeding,
                          testing::Values (FeedCase { 48000.0, 48000.0, 48000.0 }, FeedCase { 44100.0, 48000.0, 48000.0 },
                                           FeedCase { 44100.0, 44100.0, 48000.0 }),
                          [] (const testing::TestParamInfo<FeedCase>& info)
                          {
                              return "Beat" + std::to_string ((int) info.param.beatRate) + "BuiltFor"
                                     + std::to_string ((int) info.param.builtFor) + "Device"
                                     + std::to_string ((int) info.param.deviceRate);
                          });

// Nothing plays from this buffer, so the flush stays pending. The feeder must add nothing and
// still count as playing, so that the beat is not lost.
TEST (StoredBeatFeeding, WaitsWhileAFlushIsPending)
{
    const auto beat = twoRuns();
    BeatBuffer buffer;
    StoredBeatFeeder feeder;
    buffer.flush();
    feeder.start (beat, *beat->seek (0.0));
    feeder.feed (buffer, 48000.0, 0.0);
    EXPECT_EQ (buffer.numBuffered(), 0);
    EXPECT_TRUE (feeder.isPlaying());
}

} // namespace
} // namespace ln::test
