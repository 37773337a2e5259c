#pragma once

#include "app/SettingsStore.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace ln
{

// Opens the audio devices (1 input when the microphone is allowed, 2 outputs) from the
// stored device state, keeps that state up to date, and moves back onto the preferred
// devices when they reappear. Failures become the audio notice, never a dialog.
// Message thread only.
class AudioDevices
{
public:
    AudioDevices (juce::AudioDeviceManager& manager, SettingsStore& settings, juce::String& audioNotice);

    void open (bool micAllowed);

    // To be called on every change message of the device manager.
    void devicesChanged();

    // "output / input / sample rate / buffer size": the key of a stored latency.
    juce::String deviceIdentity() const;
    // The stored latency comes from a timing check made on the device set-up in use.
    bool latencyMeasured() const;

private:
    juce::String initialise (int inputChannels, const juce::XmlElement* state);
    void storeState();
    void checkDevicesSoon();
    void checkDevices();

    juce::AudioDeviceManager& manager;
    SettingsStore& settings;
    juce::String& notice;
    bool micAllowed = false;
    juce::StringArray knownDeviceNames;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioDevices)
    JUCE_DECLARE_NON_COPYABLE (AudioDevices)
};

} // namespace ln
