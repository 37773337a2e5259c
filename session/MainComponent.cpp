#include "session/MainComponent.h"

#include "app/Microphone.h"
#include "ui/Palette.h"

namespace
{
constexpr int firstWidth = 784, firstHeight = 560;
}

MainComponent::MainComponent()
{
    deviceManager.addAudioCallback (&engine);

    ln::requestMicrophone ([self = juce::WeakReference<MainComponent> (this)] (bool allowed) {
        if (self != nullptr)
            self->openAudio (allowed);
    });

    applyStoredSwitches();
    deviceManager.addChangeListener (this);
    setSize (firstWidth, firstHeight);
}

MainComponent::~MainComponent()
{
    deviceManager.removeChangeListener (this);
    deviceManager.removeAudioCallback (&engine);
    deviceManager.closeAudioDevice();
}

void MainComponent::applyStoredSwitches()
{
    engine.metronomeOn = settings.metronome();
    engine.metronomeLevel = (float) settings.metronomeLevel();
    engine.countInOn = settings.countIn();
}

void MainComponent::openAudio (bool micAllowed) { audioDevices.open (micAllowed); }

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*) { audioDevices.devicesChanged(); }

void MainComponent::paletteChanged() { repaint(); }

void MainComponent::paint (juce::Graphics& g) { g.fillAll (ln::paper::palette().paper); }
