#pragma once

#include "TestSupport.h"
#include "app/AudioDevices.h"

#include <gtest/gtest.h>

namespace lntest
{

// Long enough for a device check (800 ms after a change) to have run if one was scheduled.
constexpr int pastAnyCheckMs = 1500;

// Plays the controller: forwards the device manager's change messages, as MainComponent does.
class DeviceFixture : public ::testing::Test, private juce::ChangeListener
{
protected:
    DeviceFixture() { manager.addChangeListener (this); }
    ~DeviceFixture() override { manager.removeChangeListener (this); }

    void prefer (const juce::String& type, const juce::String& output, const juce::String& input)
    {
        juce::XmlElement state ("DEVICESETUP");
        state.setAttribute ("deviceType", type);
        state.setAttribute ("audioOutputDeviceName", output);
        state.setAttribute ("audioInputDeviceName", input);
        settings.setAudioDevices (state.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    }

    // Opens and lets the manager's first change message arrive, as at start-up.
    void openAndSettle (bool micAllowed)
    {
        devices.open (micAllowed);
        ASSERT_TRUE (runUntil ([this] { return notifications > 0; }));
    }

    juce::String output() const { return manager.getAudioDeviceSetup().outputDeviceName; }
    juce::String input() const { return manager.getAudioDeviceSetup().inputDeviceName; }

    int activeChannels (bool isInput) const
    {
        auto* device = manager.getCurrentAudioDevice();
        if (device == nullptr)
            return -1;
        return (isInput ? device->getActiveInputChannels() : device->getActiveOutputChannels()).countNumberOfSetBits();
    }

    lntest::TempFolder temp;
    ln::SettingsStore settings { lntest::settingsFileIn (temp) };
    juce::AudioDeviceManager manager;
    juce::String notice = "a notice from before";
    ln::AudioDevices devices { manager, settings, notice };
    int notifications = 0;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        ++notifications;
        devices.devicesChanged();
    }
};

} // namespace lntest
