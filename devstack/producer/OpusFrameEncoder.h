#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

struct OpusEncoder;

namespace devstack
{

// libopus's encoder at 48 kHz stereo, as a producer's plug-in uses it for the beat stream.
class OpusFrameEncoder
{
public:
    explicit OpusFrameEncoder (int bitrate);
    ~OpusFrameEncoder();

    // One packet of frameLength samples (120, 240, 480, 960, 1920 or 2880) of the audio from start,
    // silence past its end; empty when the encoder fails.
    juce::MemoryBlock encode (const juce::AudioBuffer<float>& audio, int start, int frameLength);

    // The next packet starts a new stream.
    void reset();

    // The encoder's delay, which a stream announces as its preSkip.
    int lookahead() const;

private:
    struct Deleter
    {
        void operator() (OpusEncoder*) const noexcept;
    };
    std::unique_ptr<OpusEncoder, Deleter> encoder;
    std::vector<float> interleaved;
};

} // namespace devstack
