/*
 * Turns beat messages into pieces: packets are decoded at 48 kHz, resampled when the stream runs
 * at another rate, queued per channel, trimmed of their lead-in and dealt to the announced
 * stretches in order. State carries over between messages, so a stretch may be filled by packets
 * of later ones. A start message clears that state; a broken packet list or an end message stops
 * the stream until the next start.
 */
#include "engine/OpusBeatStream.h"

#include "engine/BeatBuffer.h"

#include <opus.h>

#include <algorithm>
#include <cmath>

namespace ln
{

namespace
{
    constexpr int opusRate = 48000;
    constexpr int opusChannels = 2;
    constexpr int maxPreSkip = 4800;
    constexpr double minimumPartSeconds = 0.005;

    // count must not exceed the vector's size, so the callers clamp it first.
    void eraseFront (std::vector<float>& samples, int count)
    {
        samples.erase (samples.begin(), samples.begin() + count);
    }
}

void OpusBeatStream::DecoderDeleter::operator() (OpusDecoder* d) const noexcept
{
    opus_decoder_destroy (d);
}

OpusBeatStream::OpusBeatStream() : interleaved ((size_t) (maxFrame * opusChannels))
{
    int error = OPUS_OK;
    decoder.reset (opus_decoder_create (opusRate, opusChannels, &error));
    // Without a decoder start() leaves started false, and decode() then ignores every message.
    if (error != OPUS_OK)
        decoder.reset();
}

OpusBeatStream::~OpusBeatStream() = default;

void OpusBeatStream::decode (const OpusBeatMessage& message, const PieceSink& sink)
{
    if (message.startsStream())
        start (message);
    // The queue, the interpolators and the skip are set up for streamRate, so a message at another
    // rate is ignored whole.
    if (! started || message.header.transport.sampleRate != streamRate)
        return;

    // Packets ahead of the break are already queued, but they are not dealt: the next start
    // message clears them.
    if (! decodePackets (message))
    {
        started = false;
        return;
    }
    // Must run before deal(), or the lead-in would go out as the first stretch's audio and shift
    // all that follows.
    dropSkippedSamples();
    if (message.header.numSamples > 0)
        stretches.push_back ({ message.header.transport, message.header.numSamples, 0 });
    deal (message.endsStream(), sink);
    if (message.endsStream())
        started = false;
}

void OpusBeatStream::start (const OpusBeatMessage& message)
{
    if (decoder != nullptr)
        opus_decoder_ctl (decoder.get(), OPUS_RESET_STATE);
    streamRate = message.header.transport.sampleRate;
    for (auto& interpolator : interpolators)
        interpolator.reset();
    for (int channel = 0; channel < opusChannels; ++channel)
    {
        accumulators[(size_t) channel].clear();
        queue[(size_t) channel].clear();
    }
    stretches.clear();

    // The windowed-sinc interpolator delays its output; at 44.1 kHz that delay is skipped with the lookahead.
    const auto preSkip = (double) std::clamp<int> (message.preSkip, 0, maxPreSkip);
    // A preSkip of 312 drops 312 samples at 48 kHz, but (312 + 100) * 0.91875 + 100, rounded to
    // 479, at 44.1 kHz.
    samplesToDrop = (int) std::lround (streamRate == opusRate ? preSkip
                                                              : (preSkip + 100.0) * streamRate / opusRate + 100.0);
    started = decoder != nullptr;
}

bool OpusBeatStream::decodePackets (const OpusBeatMessage& message)
{
    OpusPacketWalk walk (message);
    const uint8_t* packet = nullptr;
    int length = 0;
    while (walk.next (packet, length))
        decodePacket (packet, length);
    return ! walk.broken();
}

void OpusBeatStream::decodePacket (const uint8_t* packet, int length)
{
    // A packet that fails to decode is passed over by itself; the message's other packets still
    // count.
    const auto decoded = opus_decode_float (decoder.get(), packet, length, interleaved.data(), maxFrame, 0);
    if (decoded <= 0)
        return;

    const auto resampling = streamRate != opusRate;
    auto& destination = resampling ? accumulators : queue;
    for (int channel = 0; channel < opusChannels; ++channel)
    {
        auto& samples = destination[(size_t) channel];
        const auto end = samples.size();
        samples.resize (end + (size_t) decoded);
        for (int i = 0; i < decoded; ++i)
            samples[end + (size_t) i] = interleaved[(size_t) (i * opusChannels + channel)];
    }
    if (resampling)
        resampleAccumulated();

    // Audio no stretch has claimed yet is held only up to what the beat buffer could take in; a stream
    // running further ahead of its stretches loses its newest audio instead of claiming memory.
    if (queued() > BeatBuffer::ringCapacity)
        for (auto& samples : queue)
            samples.resize ((size_t) BeatBuffer::ringCapacity);
}

void OpusBeatStream::resampleAccumulated()
{
    // Produce only what the accumulated input surely covers; the rest waits for the next packet.
    const auto available = (int) accumulators[0].size();
    // 960 samples waiting for a 44.1 kHz stream give floor (958 / 1.0884) - 1 = 879 output
    // samples.
    const auto produce = (int) std::floor ((available - 2) / speedRatio()) - 1;
    if (produce <= 0)
        return;

    for (int channel = 0; channel < opusChannels; ++channel)
    {
        auto& out = queue[(size_t) channel];
        const auto end = out.size();
        out.resize (end + (size_t) produce);
        auto& in = accumulators[(size_t) channel];
        const auto used = interpolators[(size_t) channel].process (speedRatio(), in.data(), out.data() + end, produce);
        // Only the input the interpolator used up is removed. Both channels get the same counts
        // and ratio, which keeps their queues equally long, as queued() looks at the first alone.
        eraseFront (in, std::min (used, (int) in.size()));
    }
}

void OpusBeatStream::dropSkippedSamples()
{
    // The skip may outlast the queue: with 479 to drop and 300 queued, 179 stay due from the next
    // message.
    const auto dropped = std::min (samplesToDrop, queued());
    if (dropped <= 0)
        return;
    for (auto& samples : queue)
        eraseFront (samples, dropped);
    samplesToDrop -= dropped;
}

void OpusBeatStream::deal (bool end, const PieceSink& sink)
{
    const auto minimumPart = (int) (streamRate * minimumPartSeconds);
    while (! stretches.empty())
    {
        auto& stretch = stretches.front();
        const auto remaining = stretch.total - stretch.consumed;
        const auto available = std::min (queued(), remaining);
        // While the stream goes on, a part shorter than 5 ms (240 samples at 48 kHz) waits for
        // more audio, unless it completes the stretch. At the end nothing waits.
        if (! end && (available == 0 || (available < remaining && available < minimumPart)))
            return;

        // At the end each stretch is dealt at its full remaining length, with silence after the
        // audio that is left.
        const auto length = end ? remaining : available;
        auto piece = stretch.transport.transportAt (stretch.consumed);
        piece.audio.setSize (opusChannels, length);
        // Clearing the whole buffer marks it as cleared, which is how a piece is known to be
        // silent.
        if (available == 0)
            piece.audio.clear();
        else
            for (int channel = 0; channel < opusChannels; ++channel)
            {
                piece.audio.copyFrom (channel, 0, queue[(size_t) channel].data(), available);
                piece.audio.clear (channel, available, length - available);
                eraseFront (queue[(size_t) channel], available);
            }
        sink (std::move (piece));

        stretch.consumed += length;
        // Reached only when the queue has run dry partway through a stretch; the next message
        // carries on from consumed.
        if (stretch.consumed < stretch.total)
            return;
        stretches.pop_front();
    }
}

} // namespace ln
