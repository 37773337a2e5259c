#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace lntest
{

// A device type whose device lists a test changes at will (plugging and unplugging), and
// whose devices fail to open when named in `busy`: the two things a JACK dummy server
// cannot do. Its devices never call back; opening them is all these tests need.
class ScriptedDeviceType : public juce::AudioIODeviceType
{
public:
    ScriptedDeviceType (juce::StringArray outputNames, juce::StringArray inputNames);

    juce::StringArray busy;

    // Without notify, the device comes or goes unannounced, as if the system had not told us yet.
    void plug (const juce::String& name, bool isInput, bool notify = true);
    void unplug (const juce::String& name, bool isInput, bool notify = true);

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? inputs : outputs; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override;

private:
    juce::StringArray outputs, inputs;
};

} // namespace lntest
