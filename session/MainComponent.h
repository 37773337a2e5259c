#pragma once

#include "app/AudioDevices.h"
#include "app/SettingsStore.h"
#include "engine/Engine.h"
#include "engine/VoiceBridge.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The controller: owns every long-lived object of a running program and wires them together.
class MainComponent : public juce::Component, private juce::ChangeListener
{
public:
    MainComponent();
    ~MainComponent() override;

    void openAudio (bool micAllowed);

    // The desktop switched between light and dark.
    void paletteChanged();

    void paint (juce::Graphics&) override;

    Engine& getEngine() { return engine; }
    ln::SettingsStore& getSettings() { return settings; }
    const juce::String& getAudioNotice() const { return audioNotice; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void applyStoredSwitches();

    juce::AudioDeviceManager deviceManager;
    ln::VoiceBridge voiceBridge { "producer" };
    Engine engine { voiceBridge };
    ln::SettingsStore settings;
    juce::String audioNotice;
    ln::AudioDevices audioDevices { deviceManager, settings, audioNotice };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};
