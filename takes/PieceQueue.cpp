/*
 * Paces take messages over a connection shared with the beat. Messages enter toSend, and on each
 * tick sendPieces() hands over as many as the window allows. With an acknowledging producer they
 * move to awaiting until acknowledge() removes them, or requeue() puts them back in front;
 * otherwise they leave once sent. The byte count covers both queues, so moving a message between
 * them leaves it unchanged.
 */
#include "takes/PieceQueue.h"

#include <algorithm>
#include <iterator>

namespace ln
{
namespace
{
constexpr int windowWhileRecording = 2;
constexpr int windowOtherwise = 4;
// Below this share of its target delay the beat buffer needs the connection more than the take.
constexpr double lowBeatShare = 0.75;
} // namespace

const juce::String PieceQueue::lostNotice { juce::CharPointer_UTF8 (
    "Part of this take didn't reach the producer. Your full take is saved in Music \xe2\x80\xba Lumenook \xe2\x80\xba My Takes.") };

void PieceQueue::startTake() { sent = lost = 0; }

void PieceQueue::queuePiece (juce::MemoryBlock message, int32_t take, int64_t position)
{
    const auto size = (int64_t) message.getSize();
    // A message that brings the total to exactly the cap is still kept. A dropped one never enters
    // the byte count.
    if (position >= 0 && bytes + size > capBytes)
    {
        countLost (1);
        return;
    }

    bytes += size;
    toSend.push_back ({ std::move (message), take, position });
}

void PieceQueue::sendPieces (const Conditions& conditions)
{
    if (! conditions.live)
    {
        // With nothing waiting this counts no loss and shows no notice, so it can run on every
        // tick outside a session.
        loseWaitingPieces();
        return;
    }
    if (holdsBack (conditions) || ! conditions.welcomed)
        return;

    const auto window = conditions.recording ? windowWhileRecording : windowOtherwise;
    // While recording, one message in flight leaves room for one more; otherwise it leaves room
    // for three.
    const auto inFlight = acknowledging ? (int) awaiting.size() : messagesInFlight();
    for (auto room = window - inFlight; room > 0 && ! toSend.empty(); --room)
    {
        auto& entry = toSend.front();
        if (! send (entry.message))
            break;

        if (entry.position >= 0)
            ++sent;

        if (acknowledging)
            awaiting.push_back (std::move (entry));
        else
            bytes -= (int64_t) entry.message.getSize();
        toSend.pop_front();
    }
}

bool PieceQueue::holdsBack (const Conditions& conditions)
{
    // With a target of 4 s the beat is low under 3 s; at exactly 3 s pieces still go out. Outside
    // recording neither a low nor a stalled beat holds them back.
    const auto beatLow = conditions.beatPlaying && conditions.beatHeldSeconds < lowBeatShare * conditions.beatTargetSeconds;
    return conditions.recording && (conditions.beatStalled || beatLow);
}

void PieceQueue::acknowledge (int32_t take, int64_t position)
{
    if (take < 1 || position < -1)
        return;

    // A valid acknowledgement proves that the producer sends them, even if it matches nothing
    // here.
    acknowledging = true;
    const auto match = std::find_if (awaiting.begin(), awaiting.end(),
                                     [&] (const Entry& entry) { return entry.take == take && entry.position == position; });
    if (match == awaiting.end())
        return;

    // Acknowledgements are cumulative: with positions 0, 100 and 200 awaiting, one for 100 removes
    // the first two. A repeated one finds no match and removes nothing.
    const auto end = std::next (match);
    for (auto entry = awaiting.begin(); entry != end; ++entry)
        bytes -= (int64_t) entry->message.getSize();
    awaiting.erase (awaiting.begin(), end);
}

void PieceQueue::clear()
{
    toSend.clear();
    awaiting.clear();
    bytes = 0;
    acknowledging = false;
}

void PieceQueue::requeue()
{
    // With a and b awaiting and c still to send, the queue becomes a, b, c.
    toSend.insert (toSend.begin(), std::make_move_iterator (awaiting.begin()), std::make_move_iterator (awaiting.end()));
    awaiting.clear();
}

int PieceQueue::piecesWaiting() const { return piecesIn (toSend) + (int) awaiting.size(); }

int PieceQueue::piecesIn (const std::deque<Entry>& queue)
{
    return (int) std::count_if (queue.begin(), queue.end(), [] (const Entry& entry) { return entry.position >= 0; });
}

void PieceQueue::loseWaitingPieces()
{
    // End-of-take messages are dropped as well but not counted as lost pieces.
    countLost (piecesIn (toSend) + piecesIn (awaiting));
    toSend.clear();
    awaiting.clear();
    bytes = 0;
}

void PieceQueue::countLost (int pieces)
{
    if (pieces <= 0)
        return;

    lost += pieces;
    if (showNotice)
        showNotice (lostNotice);
}

} // namespace ln
