/*
 * Runs whole takes through a real recorder and piece queue, and checks which messages go out, in
 * what format, and what the recorder counts. The rig writes stamped blocks into the engine's tap,
 * has the recorder drain them, then lets the queue send; the send function notes the tags and
 * reports success. A take needs a start, some singing, a stop request and then the finishing step,
 * in that order. The sample position keeps running from one take to the next, so a later take
 * begins further along the timeline.
 */
#include "session/TakeRecorder.h"

#include "engine/MessageTag.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr double rate = 48000.0;
// One quarter lasts 60 / 120 = 0.5 s, so 48000 * 0.5 = 24000 samples, which is twelve blocks of
// 2000.
constexpr int samplesPerQuarter = 24000;   // at 120 bpm
constexpr int blockLength = 2000;

// What went out for the producer: the tag of each message, and of the message inside an RSTP.
struct Sent
{
    // innerTag stays 0 for a message that isn't wrapped, which lets the expectations tell a bare
    // piece from a numbered one.
    uint32_t tag = 0, innerTag = 0;
};

uint32_t tagOf (const juce::MemoryBlock& m) { return ln::readTag (m.getData(), m.getSize()); }

struct TakeRig
{
    TakeRig()
    {
        folder.createDirectory();
        songChoice.startSession();
        queue.send = [this] (const juce::MemoryBlock& m) {
            // The inner message begins 12 bytes in. Asking for more than 16 bytes leaves enough
            // there for its 32-bit tag, and keeps the subtraction from wrapping around.
            const auto inner = tagOf (m) == ln::tag::RSTP && m.getSize() > 16
                                   ? ln::readTag (static_cast<const char*> (m.getData()) + 12, m.getSize() - 12)
                                   : 0u;
            sent.push_back ({ tagOf (m), inner });
            return true;
        };
        // Reports an idle connection each time, so no test depends on network timing.
        queue.messagesInFlight = [] { return 0; };
    }
    ~TakeRig() { folder.deleteRecursively(); }

    void start (int number)
    {
        ln::TakeRecorder::Start take;
        take.takeNumber = number;
        take.artistName = "Mia";
        recorder.start (take);
    }

    // The engine's side: the microphone from the current position on, stamped on a 120 bpm 4/4 timeline.
    void sing (int samples)
    {
        std::vector<float> voice ((size_t) blockLength, 0.1f);
        for (int done = 0; done < samples; done += blockLength)
        {
            const auto position = sung + done;
            // The second value is the position in quarter notes: sample 36000 gives 36000 / 24000
            // = 1.5.
            const ln::TakeTap::Stamp stamp { position, (double) position / samplesPerQuarter, 120.0, 4, 4 };
            // The last block is cut to what is left, so exactly the requested samples are written.
            // All blocks go in before the drain below, and the test of lost audio relies on that
            // to overfill the tap.
            engine.takeTap.write (stamp, voice.data(), 0, std::min (blockLength, samples - done));
        }
        sung += samples;
        recorder.drain();
        sendAll();
    }

    void stop()
    {
        // The request marks the take as ending and finishIfEnding completes it; the other way
        // round, there would be nothing to finish yet.
        recorder.requestStop();
        recorder.finishIfEnding();
        sendAll();
    }

    void sendAll()
    {
        ln::PieceQueue::Conditions conditions;
        conditions.live = conditions.welcomed = true;
        // One call need not empty the queue, so it gets a hundred chances.
        for (int i = 0; i < 100; ++i)
            queue.sendPieces (conditions);
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("take-recorder-" + juce::Uuid().toString());
    ln::VoiceBridge bridge { "producer" };
    Engine engine { bridge };
    ln::Songs songs { folder };
    ln::SongChoice songChoice { songs };
    ln::PieceQueue queue;
    juce::String takeNotice;
    ln::wire::TakePieceFormat format;
    // Declared after everything it refers to, since members are built in declaration order. The
    // format comes through a callback that reads the rig's field, so a test can change it in the
    // middle of a take.
    ln::TakeRecorder recorder { engine, songChoice, queue, folder.getChildFile (".to-send"), takeNotice,
                                [this] { return format; } };
    std::vector<Sent> sent;
    int64_t sung = 0;
};

// The producer's word on FLAC or numbering arrives while the take records, after a reconnection.
struct FormatCase
{
    const char* name;
    ln::wire::TakePieceFormat before, after;
    Sent firstPiece, laterPiece, end;
};

// Makes a failing case print its name; GoogleTest would otherwise dump the struct's bytes.
void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.name; }

class TakeRecorderFormat : public testing::TestWithParam<FormatCase>
{
};

TEST_P (TakeRecorderFormat, changesAtTheNextPiece)
{
    const auto& c = GetParam();
    TakeRig rig;
    rig.format = c.before;
    rig.start (5);
    // 36000 samples complete one piece, sent in the old format, and leave 12000 waiting. The
    // format then changes halfway through the second piece, which already goes out in the new one.
    rig.sing (samplesPerQuarter * 3 / 2);
    rig.format = c.after;
    rig.sing (samplesPerQuarter * 3 / 2);
    rig.stop();

    ASSERT_GE (rig.sent.size(), 4u);   // three quarter-note pieces, the end
    const auto expect = [] (const Sent& got, const Sent& wanted, const char* which) {
        EXPECT_EQ (got.tag, wanted.tag) << which;
        EXPECT_EQ (got.innerTag, wanted.innerTag) << which;
    };
    expect (rig.sent[0], c.firstPiece, "first piece");
    // The bound leaves out the last message, which is the end of the take and has its own
    // expectation.
    for (size_t i = 1; i + 1 < rig.sent.size(); ++i)
        expect (rig.sent[i], c.laterPiece, "later piece");
    expect (rig.sent.back(), c.end, "end of take");
}

using ln::tag::RSP2;
using ln::tag::RSPF;
using ln::tag::RSTE;
using ln::tag::RSTP;

// The three flags are, in order, FLAC, numbering and uncompressed. FLAC turns RSP2 into RSPF,
// numbering wraps both the pieces and the end in RSTP, and uncompressed brings RSP2 back inside
// the wrapper even with FLAC on.
const FormatCase formatCases[] = {
    { "flacAnnounced", {}, { true, false, false }, { RSP2, 0 }, { RSPF, 0 }, { RSTE, 0 } },
    { "numberingAnnounced", { true, false, false }, { true, true, false }, { RSPF, 0 }, { RSTP, RSPF }, { RSTP, RSTE } },
    { "uncompressedWinsOverFlac", {}, { true, true, true }, { RSP2, 0 }, { RSTP, RSP2 }, { RSTP, RSTE } },
    { "nothingChanges", { true, true, false }, { true, true, false }, { RSTP, RSPF }, { RSTP, RSPF }, { RSTP, RSTE } },
};

INSTANTIATE_TEST_SUITE_P (Pieces, TakeRecorderFormat, testing::ValuesIn (formatCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (TakeRecorder, theClockCountsEachTakeAndTheSessionCountsTakes)
{
    TakeRig rig;
    rig.start (3);
    EXPECT_EQ (rig.recorder.recordingTake(), 3);
    // 120000 samples / 48000 = 2.5 s.
    rig.sing (samplesPerQuarter * 5);
    EXPECT_DOUBLE_EQ (rig.recorder.recordedSeconds(), samplesPerQuarter * 5 / rate);
    rig.stop();
    EXPECT_EQ (rig.recorder.recordingTake(), 0);
    EXPECT_EQ (rig.recorder.takesThisSession(), 1);

    // This take starts at sample 120000 of the timeline, yet its clock starts at zero and reaches
    // 24000 / 48000 = 0.5 s.
    rig.start (4);
    EXPECT_EQ (rig.recorder.recordedSeconds(), 0.0);
    rig.sing (samplesPerQuarter);
    EXPECT_DOUBLE_EQ (rig.recorder.recordedSeconds(), samplesPerQuarter / rate);
    rig.stop();
    EXPECT_EQ (rig.recorder.takesThisSession(), 2);

    rig.recorder.newSession();
    EXPECT_EQ (rig.recorder.takesThisSession(), 0);
}

TEST (TakeRecorder, aSecondStopBeforeTheTickEndsTheTakeOnce)
{
    TakeRig rig;
    rig.start (8);
    rig.sing (samplesPerQuarter);
    rig.recorder.requestStop();
    rig.recorder.requestStop();
    EXPECT_TRUE (rig.recorder.isEnding());
    rig.recorder.finishIfEnding();
    EXPECT_FALSE (rig.recorder.finishIfEnding());
    rig.sendAll();
    // The rig's default format has no numbering, so the end goes out as a bare RSTE and can be
    // counted by its outer tag.
    EXPECT_EQ (std::count_if (rig.sent.begin(), rig.sent.end(), [] (const Sent& s) { return s.tag == RSTE; }), 1);
    EXPECT_EQ (rig.recorder.takesThisSession(), 1);
}
TEST (TakeRecorder, singingPastWhatTheTapHoldsIsNeverLostSilently)
{
    TakeRig rig;
    rig.start (9);
    // Four blocks more than all the slots hold together, written with no drain in between, so part
    // of the voice has to be dropped and the notice must say so.
    rig.sing (ln::TakeTap::numSlots * ln::TakeTap::blockCapacity + 4 * blockLength);
    EXPECT_EQ (rig.takeNotice, ln::TakeRecorder::lostWhileBehindNotice);
    rig.stop();

    rig.start (10);
    rig.sing (samplesPerQuarter);
    EXPECT_TRUE (rig.takeNotice.isEmpty()) << "an earlier take's loss is not this take's";
    rig.stop();
}
} // namespace
