#pragma once

#include "engine/Piece.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ln
{

// A cloud session's beat held in memory: its pieces in order, each at its own rate, and for each the
// last piece of the contiguous run it belongs to. Built once (off the message thread is fine), then
// shared read-only; being const, it may be read from any thread without a lock.
class StoredBeat
{
public:
    // Where reading stands: a piece and a sample offset into it. piece == size() is past the end.
    struct Cursor
    {
        size_t piece = 0;
        int offset = 0;
    };

    static constexpr double longestSeconds = 1800.0;

    // From an LNM1 container of beat messages (the producer's stored beat); nothing when the container
    // fails its checks or yields no audio.
    static std::shared_ptr<const StoredBeat> fromContainer (const uint8_t* data, size_t size);

    // From an audio file in any format the manager reads, cut into one-second pieces with the given
    // tempo and metre; nothing when it is unreadable, empty, longer than 30 minutes, or the tempo or metre
    // is out of range.
    static std::shared_ptr<const StoredBeat> fromAudio (std::unique_ptr<juce::InputStream> stream, double bpm,
                                                        int numerator, int denominator,
                                                        juce::AudioFormatManager& formats);

    // The place to start playing at quarter note ppq: inside the piece whose run reaches furthest, else
    // the start of the next piece; nothing past the end.
    std::optional<Cursor> seek (double ppq) const;

    // Up to maxSamples from the cursor, which moves on; reading stops at the end of the cursor's run.
    std::optional<Piece> read (Cursor& cursor, int maxSamples) const;

    const std::vector<Piece>& pieces() const noexcept { return stored; }

private:
    explicit StoredBeat (std::vector<Piece> pieces);
    bool contiguous (size_t first) const noexcept;
    double endPpq (size_t index) const noexcept;

    std::vector<Piece> stored;
    std::vector<size_t> runEnds;
};

} // namespace ln
