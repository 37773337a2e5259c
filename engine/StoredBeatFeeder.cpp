/*
 * Tops up the beat buffer from a stored beat: each feed() reads short parts at the cursor,
 * converts them to the device rate and pushes them with a time on the caller's clock, until enough
 * is buffered or the run ends.
 */
#include "engine/StoredBeatFeeder.h"

namespace ln
{

namespace
{
    double mediaTimeMs (const Piece& piece) noexcept
    {
        return (double) piece.startSample * 1000.0 / piece.sampleRate;
    }
}

void StoredBeatFeeder::start (std::shared_ptr<const StoredBeat> storedBeat, StoredBeat::Cursor from)
{
    beat = std::move (storedBeat);
    cursor = from;
    playing = beat != nullptr;
    clockBaseMs.reset();
}

void StoredBeatFeeder::feed (BeatBuffer& buffer, double deviceRate, double nowMs)
{
    // A pending flush holds reading back, so the cursor does not move on meanwhile.
    while (playing && ! buffer.flushRequest && buffer.numBuffered() < deviceRate * bufferedSeconds)
    {
        const auto& pieces = beat->pieces();
        auto piece = cursor.piece < pieces.size()
                       ? beat->read (cursor, (int) (pieces[cursor.piece].sampleRate * readSeconds))
                       : std::nullopt;
        if (! piece)
        {
            buffer.producerStop();
            playing = false;
            return;
        }

        auto converted = converter.convert (std::move (*piece), deviceRate);
        if (! converted)
            continue;
        // The first piece after start() fixes the base: media time 2000 ms at nowMs 10000 gives
        // 8000, so audio at 3000 ms is stamped 11000.
        if (! clockBaseMs)
            clockBaseMs = nowMs - mediaTimeMs (*converted);
        // A refused piece means the buffer is full after all; read on at the next tick.
        if (! buffer.push (*converted, *clockBaseMs + mediaTimeMs (*converted)))
            return;
    }
}

} // namespace ln
