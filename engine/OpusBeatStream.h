#pragma once

#include "engine/BeatMessage.h"
#include "engine/Piece.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

struct OpusDecoder;

namespace ln
{

// The Opus beat stream: decodes the packets of RSPO messages (always 48 kHz stereo), resamples them to
// the stream's rate, and deals the audio out to the stretches of the producer's timeline the messages
// announce, in order. Takes no lock: its owner serialises every call (the controller's beat mutex).
class OpusBeatStream
{
public:
    static constexpr int maxFrame = 5760;   // the longest Opus frame, per channel

    OpusBeatStream();
    ~OpusBeatStream();
    OpusBeatStream (const OpusBeatStream&) = delete;
    OpusBeatStream& operator= (const OpusBeatStream&) = delete;

    void decode (const OpusBeatMessage& message, const PieceSink& sink);
    // Packets lost for good: nothing more is decoded until the next start message clears the stream.
    void reset() noexcept { started = false; }

private:
    struct Stretch
    {
        Piece transport;
        int32_t total = 0;
        int32_t consumed = 0;
    };

    struct DecoderDeleter
    {
        void operator() (OpusDecoder* decoder) const noexcept;
    };

    void start (const OpusBeatMessage& message);
    bool decodePackets (const OpusBeatMessage& message);
    void decodePacket (const uint8_t* packet, int length);
    void resampleAccumulated();
    void dropSkippedSamples();
    void deal (bool end, const PieceSink& sink);
    int queued() const noexcept { return (int) queue[0].size(); }
    double speedRatio() const noexcept { return 48000.0 / streamRate; }

    std::unique_ptr<OpusDecoder, DecoderDeleter> decoder;
    int samplesToDrop = 0;
    bool started = false;
    double streamRate = 48000.0;
    std::array<juce::WindowedSincInterpolator, 2> interpolators;
    std::array<std::vector<float>, 2> accumulators;   // 48 kHz audio waiting for the interpolators
    std::array<std::vector<float>, 2> queue;          // decoded audio at streamRate not yet dealt out
    std::deque<Stretch> stretches;
    std::vector<float> interleaved;
};

} // namespace ln
