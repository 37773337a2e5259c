#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <functional>

namespace ln
{

// Take messages on their way to the producer in a live session: a queue to send and, once the
// producer acknowledges pieces, a queue of messages sent and not yet acknowledged, which go out
// again after the next welcome. A small window of messages in flight keeps the connection free
// for the beat. Message thread only.
class PieceQueue
{
public:
    // Beyond this many bytes waiting, pieces are dropped (the take is whole on disk anyway).
    static constexpr int64_t capBytes = 64 * 1024 * 1024;
    static const juce::String lostNotice;

    // What the tick knows when it paces the sending.
    struct Conditions
    {
        bool live = false;     // in a live session; leaving it loses what still waits
        bool welcomed = false; // the producer welcomed the artist on this connection
        bool recording = false;
        bool beatStalled = false;
        bool beatPlaying = false;
        double beatHeldSeconds = 0.0;
        double beatTargetSeconds = 0.0;
    };

    // Assigned by the owner. send returns false when the message cannot go out now.
    std::function<bool (const juce::MemoryBlock&)> send;
    // Messages the connection still holds, the measure of what is in flight while the producer
    // does not acknowledge.
    std::function<int()> messagesInFlight;
    std::function<void (const juce::String&)> showNotice;

    void startTake();

    // position: the piece's identity in acknowledgements, or -1 for the end-of-take message,
    // which is never dropped for size.
    void queuePiece (juce::MemoryBlock message, int32_t take, int64_t position);
    void sendPieces (const Conditions& conditions);

    // The producer has that piece and every piece sent before it.
    void acknowledge (int32_t take, int64_t position);
    void setProducerAcknowledges (bool acknowledges) { acknowledging = acknowledges; }
    // On every welcome: what was sent and not acknowledged goes out again first, in its order.
    void requeue();
    // A new live session starts with nothing waiting and a producer not yet known to acknowledge.
    void clear();

    int piecesSent() const { return sent; }
    int piecesLost() const { return lost; }
    int piecesWaiting() const;
    int64_t waitingBytes() const { return bytes; }

private:
    struct Entry
    {
        juce::MemoryBlock message;
        int32_t take = 0;
        int64_t position = 0;
    };

    static bool holdsBack (const Conditions& conditions);
    static int piecesIn (const std::deque<Entry>& queue);
    void loseWaitingPieces();
    void countLost (int pieces);

    std::deque<Entry> toSend;
    std::deque<Entry> awaiting;
    int64_t bytes = 0;
    bool acknowledging = false;
    int sent = 0;
    int lost = 0;
};

} // namespace ln
