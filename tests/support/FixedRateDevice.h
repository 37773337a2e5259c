/*
 * Stands in for sound hardware where code needs a device to query but no audio has to flow.
 * Opening, starting and stopping do nothing, and no callback is ever called from here, so whoever
 * owns it must drive the audio callback directly. Apart from the rate given at construction, the
 * answers are constants.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace ln::test
{

// An audio device that only reports a sample rate, for driving audioDeviceAboutToStart.
class FixedRateDevice : public juce::AudioIODevice
{
public:
    explicit FixedRateDevice (double sampleRate) : juce::AudioIODevice ("fixed", "test"), rate (sampleRate) {}

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "in 1" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }
    // An empty string is JUCE's sign of success.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    // Fixed at 256 whatever block length the caller then plays.
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    // A bit mask, one bit per channel: 3 sets bits 0 and 1 for the two outputs, and the 1 below
    // sets bit 0 for the single input.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 1; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate;
};

} // namespace ln::test
