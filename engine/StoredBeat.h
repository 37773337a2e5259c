#pragma once

#include "engine/Piece.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ln
{

// A cloud session's beat held in memory: its pieces in order, and for each the last piece of the
// contiguous run it belongs to. Built once off the message thread, brought to the device rate as it is
// read and at most 30 minutes long at that rate, so it costs the same whatever rate it came at. Then
// shared read-only: being const, it may be read from any thread without a lock.
class StoredBeat
{
public:
    // Where reading stands: a piece and a sample offset into it. piece == size() is past the end.
    struct Cursor
    {
        size_t piece = 0;
        int offset = 0;
    };

    // From an LNM1 container of beat messages (the producer's stored beat); nothing when the container
    // fails its checks, yields no audio, or its messages declare more than 30 minutes.
    static std::shared_ptr<const StoredBeat> fromContainer (const uint8_t* data, size_t size, double deviceRate);

    // From a WAV or FLAC file, cut into one-second pieces with the given tempo and metre; nothing when it
    // is unreadable, empty, longer than 30 minutes, or the tempo or metre is out of range.
    static std::shared_ptr<const StoredBeat> fromAudio (std::unique_ptr<juce::InputStream> file, double bpm,
                                                        int numerator, int denominator, double deviceRate);

    // The place to start playing at quarter note ppq: inside the piece whose run reaches furthest, else
    // the start of the next piece; nothing past the end.
    std::optional<Cursor> seek (double ppq) const;

    // Up to maxSamples from the cursor, which moves on; reading stops at the end of the cursor's run.
    std::optional<Piece> read (Cursor& cursor, int maxSamples) const;

    const std::vector<Piece>& pieces() const noexcept { return stored; }

private:
    explicit StoredBeat (std::vector<Piece> pieces);
    static std::shared_ptr<const StoredBeat> madeOf (std::vector<Piece> pieces);
    bool contiguous (size_t first) const noexcept;
    double endPpq (size_t index) const noexcept;

    std::vector<Piece> stored;
    std::vector<size_t> runEnds;
};

} // namespace ln
