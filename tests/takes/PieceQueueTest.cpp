/*
 * Drives a piece queue by hand: pieces go in by take and position, sendPieces is called with the
 * session's conditions, and the bytes handed to the send callback are compared with what was
 * expected. The fixture supplies the three callbacks the queue relies on, so a test can drop the
 * connection or pretend the socket still holds messages. Two ways of counting what is in flight
 * are covered, by the producer's acknowledgements and by the socket's own queue. The rest concerns
 * the beat, the byte cap and leaving a session.
 */
#include "takes/PieceQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Conditions = ln::PieceQueue::Conditions;

// A message whose bytes name it, so the order of what went out can be read back.
juce::MemoryBlock message (int name, size_t size = 100)
{
    juce::MemoryBlock block (size, true);
    block[0] = (char) name;
    return block;
}

// Conditions under which nothing but the in-flight limit holds a piece back. The beat holds
// exactly its target, 0.25 s, so a test that wants a stalled or low beat changes only that field.
Conditions liveSession (bool recording)
{
    Conditions conditions;
    conditions.live = conditions.welcomed = true;
    conditions.recording = recording;
    conditions.beatPlaying = true;
    conditions.beatHeldSeconds = conditions.beatTargetSeconds = 0.25;
    return conditions;
}

struct PieceQueueTest : ::testing::Test
{
    PieceQueueTest()
    {
        // Returning false tells the queue that the message did not go out; nothing is added to
        // sent then, so sent lists only what really left.
        queue.send = [this] (const juce::MemoryBlock& block)
        {
            if (! connected)
                return false;
            sent.push_back (block[0]);
            return true;
        };
        queue.messagesInFlight = [this] { return heldBySocket; };
        queue.showNotice = [this] (const juce::String& text) { notices.add (text); };
    }

    // Queues pieces of take 1 named by their positions.
    void queuePieces (std::initializer_list<int> positions)
    {
        for (auto position : positions)
            queue.queuePiece (message (position), 1, position);
    }

    ln::PieceQueue queue;
    bool connected = true;
    int heldBySocket = 0;
    std::vector<int> sent;
    juce::StringArray notices;
};

TEST_F (PieceQueueTest, WhileRecordingTwoPiecesAreInFlightUntilOneIsAcknowledged)
{
    queue.setProducerAcknowledges (true);
    queuePieces ({ 1, 2, 3 });

    // The second call finds pieces 1 and 2 still unacknowledged and sends nothing. A piece counts
    // as waiting until it is acknowledged, so the count is 3: two in flight and one unsent.
    queue.sendPieces (liveSession (true));
    queue.sendPieces (liveSession (true));
    EXPECT_EQ (sent, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (queue.piecesWaiting(), 3);

    queue.acknowledge (1, 1);
    queue.sendPieces (liveSession (true));
    EXPECT_EQ (sent, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (queue.piecesSent(), 3);
}

TEST_F (PieceQueueTest, AcknowledgingAPieceAlsoAcknowledgesThoseSentBeforeIt)
{
    queue.setProducerAcknowledges (true);
    queuePieces ({ 1, 2, 3 });
    queue.sendPieces (liveSession (false));

    // Acknowledging position 2 also releases position 1, which leaves piece 3 and its 100 bytes.
    queue.acknowledge (1, 2);
    EXPECT_EQ (queue.piecesWaiting(), 1);
    EXPECT_EQ (queue.waitingBytes(), 100);

    // Piece 3 belongs to take 1, so an acknowledgement of position 3 in take 2 must not release
    // it.
    queue.acknowledge (2, 3);
    EXPECT_EQ (queue.piecesWaiting(), 1);
}

TEST_F (PieceQueueTest, AfterADropAndAWelcomeTheUnacknowledgedGoFirstInTheirOrder)
{
    queue.setProducerAcknowledges (true);
    queuePieces ({ 1, 2 });
    queue.sendPieces (liveSession (true));

    connected = false;
    queuePieces ({ 3, 4 });
    queue.sendPieces (liveSession (true));

    connected = true;
    // Pieces 1 and 2 went out before the drop but were never acknowledged, so they go again ahead
    // of 3 and 4. The take is over by then, which lets all four leave in one call.
    queue.requeue();
    queue.sendPieces (liveSession (false));
    EXPECT_EQ (sent, (std::vector<int> { 1, 2, 1, 2, 3, 4 }));
}

TEST_F (PieceQueueTest, WithoutAcknowledgementsTheSocketsQueueIsWhatIsInFlight)
{
    const struct
    {
        bool recording;
        int heldBySocket;
        // While recording, the room is two less what the socket holds: 2 - 0 = 2, 2 - 1 = 1, and
        // none at 3. After the take, one held message still leaves room for three.
        size_t sent;
    } cases[] = { { true, 0, 2 }, { true, 1, 1 }, { true, 3, 0 }, { false, 1, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "recording " << c.recording << ", held " << c.heldBySocket);
        ln::PieceQueue fresh;
        // The copied callback still captures the fixture, so what the fresh queue sends lands in
        // the same sent list.
        fresh.send = queue.send;
        fresh.messagesInFlight = [&] { return c.heldBySocket; };
        sent.clear();
        for (int position = 1; position <= 5; ++position)
            fresh.queuePiece (message (position), 1, position);

        fresh.sendPieces (liveSession (c.recording));
        EXPECT_EQ (sent.size(), c.sent);
        // Without acknowledgements a piece stops counting as soon as it is sent: with two of five
        // gone, 300 bytes wait.
        EXPECT_EQ (fresh.waitingBytes(), (int64_t) (5 - c.sent) * 100);
    }
}

TEST_F (PieceQueueTest, WhileRecordingSendingWaitsForAStalledOrLowBeat)
{
    const auto recordingWith = [] (bool stalled, bool playing, double held)
    {
        auto conditions = liveSession (true);
        conditions.beatStalled = stalled;
        conditions.beatPlaying = playing;
        conditions.beatHeldSeconds = held;
        return conditions;
    };
    auto notWelcomed = liveSession (false);
    notWelcomed.welcomed = false;
    auto stalledAfterTheTake = liveSession (false);
    stalledAfterTheTake.beatStalled = true;

    // The threshold is three quarters of the target: 0.25 * 0.75 = 0.1875 s still sends, 0.18 s
    // waits. A beat that is not playing, or a take that has ended, lifts the wait.
    const struct
    {
        const char* what;
        Conditions conditions;
        bool sends;
    } cases[] = {
        { "stalled", recordingWith (true, true, 0.25), false },
        { "low", recordingWith (false, true, 0.18), false },
        { "at three quarters", recordingWith (false, true, 0.1875), true },
        { "not playing", recordingWith (false, false, 0.0), true },
        { "stalled after the take", stalledAfterTheTake, true },
        { "not welcomed", notWelcomed, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        sent.clear();
        queuePieces ({ 1 });
        queue.sendPieces (c.conditions);
        EXPECT_EQ (! sent.empty(), c.sends);
        // Sends whatever this case held back, so the next case starts with an empty queue.
        queue.sendPieces (liveSession (false));
    }
}

TEST_F (PieceQueueTest, AFullQueueDropsAPieceButStillTakesTheEndOfTheTake)
{
    // The two sizes add up to exactly capBytes, which still fits; one more byte is refused.
    queue.queuePiece (message (1, ln::PieceQueue::capBytes - 150), 1, 0);
    queue.queuePiece (message (2, 150), 1, 1);
    EXPECT_TRUE (notices.isEmpty());

    queue.queuePiece (message (3, 1), 1, 2);
    EXPECT_EQ (queue.piecesLost(), 1);
    EXPECT_EQ (notices, juce::StringArray (ln::PieceQueue::lostNotice));

    // Position -1 marks the end of the take, which is accepted even above the cap, here by its 16
    // bytes.
    queue.queuePiece (message (4, 16), 1, -1);
    EXPECT_EQ (queue.waitingBytes(), ln::PieceQueue::capBytes + 16);

    queue.sendPieces (liveSession (false));
    EXPECT_EQ (sent, (std::vector<int> { 1, 2, 4 }));
}

TEST_F (PieceQueueTest, LeavingTheLiveSessionLosesThePiecesStillWaiting)
{
    queue.setProducerAcknowledges (true);
    queuePieces ({ 1, 2, 3 });
    queue.queuePiece (message (9), 1, -1);
    queue.sendPieces (liveSession (true));

    auto left = liveSession (false);
    left.live = false;
    queue.sendPieces (left);

    // Two pieces sent but unacknowledged and one unsent are lost. The end of the take, message 9,
    // is discarded without being counted.
    EXPECT_EQ (queue.piecesLost(), 3);
    EXPECT_EQ (notices, juce::StringArray (ln::PieceQueue::lostNotice));
    EXPECT_EQ (queue.piecesWaiting(), 0);
    EXPECT_EQ (queue.waitingBytes(), 0);

    queue.sendPieces (liveSession (false));
    EXPECT_EQ (sent.size(), 2u);

    queue.startTake();
    EXPECT_EQ (queue.piecesLost(), 0);
    EXPECT_EQ (queue.piecesSent(), 0);
}

} // namespace
