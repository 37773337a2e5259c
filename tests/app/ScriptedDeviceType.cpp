/*
 * Plays audio hardware from lists of names, so that tests can open, lose and refuse devices
 * without any. ScriptedDeviceType holds the lists and makes a ScriptedDevice for a pair of names;
 * the device only records its state and moves no audio. Plugging changes the lists alone, so a
 * device already open stays open until its owner reacts.
 */
#include "ScriptedDeviceType.h"

namespace lntest
{

namespace
{
class ScriptedDevice : public juce::AudioIODevice
{
public:
    ScriptedDevice (const juce::String& output, const juce::String& input, const juce::StringArray& busyNames)
        : AudioIODevice (output.isNotEmpty() ? output : input, "Scripted"), outputName (output), inputName (input),
          busy (busyNames)
    {
    }

    juce::String outputName, inputName;

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return { "Mic" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 480 }; }
    int getDefaultBufferSize() override { return 480; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        // A busy name counts only when channels are asked of its side: a busy microphone does not
        // stop an opening with output channels alone. The return comes before any state changes,
        // so a refused device stays closed.
        for (auto [name, channels] : { std::pair (inputName, ins), std::pair (outputName, outs) })
            if (! channels.isZero() && busy.contains (name))
                return name + " is in use";

        activeIns = ins;
        activeOuts = outs;
        opened = true;
        return {};
    }

    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 480; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::StringArray busy;
    juce::BigInteger activeIns, activeOuts;
    bool opened = false, playing = false;
};
} // namespace

ScriptedDeviceType::ScriptedDeviceType (juce::StringArray outputNames, juce::StringArray inputNames)
    : AudioIODeviceType ("Scripted"), outputs (std::move (outputNames)), inputs (std::move (inputNames))
{
}

// Adds at the end, so the default device, index 0, changes only if the list was empty.
void ScriptedDeviceType::plug (const juce::String& name, bool isInput, bool notify)
{
    (isInput ? inputs : outputs).add (name);

    if (notify)
        callDeviceChangeListeners();
}

// Removing the first name makes the next one the default, which is how a fallback finds its
// device.
void ScriptedDeviceType::unplug (const juce::String& name, bool isInput, bool notify)
{
    (isInput ? inputs : outputs).removeString (name);

    if (notify)
        callDeviceChangeListeners();
}

int ScriptedDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    auto* scripted = dynamic_cast<ScriptedDevice*> (device);

    if (scripted == nullptr)
        return -1;

    // Gives -1 as well for a device whose name has been unplugged since it was made.
    return asInput ? inputs.indexOf (scripted->inputName) : outputs.indexOf (scripted->outputName);
}

juce::AudioIODevice* ScriptedDeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    // The device copies the busy list, so names added later affect only devices made after that.
    // The caller owns the result.
    return new ScriptedDevice (outputName, inputName, busy);
}

} // namespace lntest
