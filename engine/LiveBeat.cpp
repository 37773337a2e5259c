/*
 * Turns live beat messages from two paths into device-rate audio in the beat buffer. receive sorts
 * a message by tag and path, and the decoder then calls play for the pieces it yields. play notes
 * in producedAudio that audio came out, and receive passes that to the watchdog once decoding is
 * done.
 */
#include "engine/LiveBeat.h"

namespace ln
{

namespace
{
    constexpr size_t stopMessageSize = 5;
}

LiveBeat::LiveBeat (BeatBuffer& buffer, const std::atomic<double>& rate) : beatBuffer (buffer), deviceRate (rate)
{
}

bool LiveBeat::receive (const uint8_t* data, size_t size, BeatPath arrivedOn, double nowMs)
{
    const auto tag = readTag (data, size);
    // This comes before the path check, so a stop counts from either path.
    if (tag == tag::RSBE && size == stopMessageSize)
    {
        beatBuffer.producerStop();
        return true;
    }
    if (! isBeatTag (tag))
        return false;

    const auto start = isStartMessage (data, size);
    if (start)
    {
        path = arrivedOn;
        if (arrivedOn == BeatPath::relay && onRelayStart)
            onRelayStart();
    }
    // A message from the path not followed is dropped, yet still reported as the beat's.
    if (arrivedOn != path.load())
        return true;

    // Cleared for each message, so the watchdog learns whether this one gave audio.
    producedAudio = false;
    decoder.decode (data, size, [this, nowMs] (Piece&& piece) { play (std::move (piece), nowMs); });

    if (watchdog.restartDue (producedAudio, start, nowMs))
    {
        ++beatRestarts;
        if (onRestartRequest)
            onRestartRequest();
    }
    return true;
}

void LiveBeat::play (Piece&& piece, double nowMs)
{
    // A piece the buffer's ring could never hold is refused before conversion, so that one small FLAC
    // message of a long 8 kHz stretch cannot make the converter allocate gigabytes at the device rate.
    const auto rate = deviceRate.load();
    // Compares the length after conversion: 80000 samples at 8000 Hz count as 480000 at 48000 Hz.
    if ((double) piece.length() * rate / piece.sampleRate > BeatBuffer::ringCapacity)
    {
        ++beatBuffer.overflows;
        return;
    }

    auto converted = converter.convert (std::move (piece), rate);
    if (! converted || converted->length() == 0)
        return;
    beatBuffer.push (*converted, nowMs);
    producedAudio = true;
    // The piece is moved into the log only after the push has used it. When the log is full the
    // audio still plays and is just not logged.
    if (decodedLog.size() < decodedLogCapacity && decodedLogLength + converted->length() <= decodedLogSamples)
    {
        decodedLogLength += converted->length();
        decodedLog.push_back (std::move (*converted));
    }
}

void LiveBeat::restartAfterGap (double nowMs)
{
    decoder.reset();
    watchdog.noteRequest (nowMs);
    ++beatRestarts;
}

std::vector<Piece> LiveBeat::takeDecodedLog()
{
    std::vector<Piece> taken;
    taken.swap (decodedLog);
    decodedLogLength = 0;
    return taken;
}

} // namespace ln
