/*
 * Keeps the audio manager on the devices that the settings name. open() reads the stored state,
 * tries it with the microphone if that is allowed, and leaves a failure in the shared notice.
 * devicesChanged() saves the manager's state and compares the device names with the last list
 * seen; a difference schedules checkDevices(), which calls open() again when a wanted device is
 * not the one in use.
 */
#include "app/AudioDevices.h"

namespace ln
{

namespace
{
// Device lists change in bursts while a device (dis)connects; checking once things
// have settled avoids reopening on a half-updated list.
constexpr int checkDelayMs = 800;

juce::StringArray outputsThenInputs (const juce::AudioIODeviceType& type)
{
    auto names = type.getDeviceNames (false);
    names.addArray (type.getDeviceNames (true));
    return names;
}

// The stored choice if it is plugged in, else the device in use.
juce::String wantedDevice (const juce::XmlElement* state, const juce::AudioIODeviceType& type, bool isInput,
                           const juce::String& current)
{
    const auto names = type.getDeviceNames (isInput);
    // With no stored state the system's default device is preferred. If the state names "USB mic"
    // and that is unplugged, the current name comes back, so the caller sees no difference and
    // nothing is reopened.
    const auto preferred = state != nullptr
                               ? state->getStringAttribute (isInput ? "audioInputDeviceName" : "audioOutputDeviceName")
                               : names[type.getDefaultDeviceIndex (isInput)];
    return names.contains (preferred) ? preferred : current;
}
} // namespace

AudioDevices::AudioDevices (juce::AudioDeviceManager& m, SettingsStore& s, juce::String& audioNotice)
    : manager (m), settings (s), notice (audioNotice)
{
}

// Asks for two outputs and lets the manager fall back to a default device when the stored one
// fails. Returns the error text, empty on success.
juce::String AudioDevices::initialise (int inputChannels, const juce::XmlElement* state)
{
    return manager.initialise (inputChannels, 2, state, true);
}

void AudioDevices::open (bool allowed)
{
    micAllowed = allowed;
    notice.clear();

    const auto state = juce::parseXML (settings.audioDevices());
    auto error = initialise (micAllowed ? 1 : 0, state.get());

    if (! micAllowed)
    {
        notice = "Microphone blocked: allow it in Settings > Privacy & security > Microphone, then reopen the app.";
    }
    else if (error.isNotEmpty())
    {
        notice = "Couldn't open the mic (" + error + "). Playing the beat without it.";
        // The second try asks for no input, so a broken microphone does not silence the beat; its
        // result replaces the first error.
        error = initialise (0, state.get());
    }

    // An error left at this point means that opening without an input failed as well, so it
    // overrides the microphone notice.
    if (error.isNotEmpty())
        notice = "Audio device error: " + error;
}

void AudioDevices::devicesChanged()
{
    storeState();

    auto* type = manager.getCurrentDeviceTypeObject();

    if (type == nullptr)
        return;

    auto names = outputsThenInputs (*type);

    if (names == knownDeviceNames)
        return;

    // The first list is the one found at start, not a change.
    const bool firstList = knownDeviceNames.isEmpty();
    knownDeviceNames = std::move (names);

    if (! firstList)
        checkDevicesSoon();
}

void AudioDevices::storeState()
{
    // The manager gives null while no device has been explicitly chosen; the stored text then
    // stays as it was.
    if (auto state = manager.createStateXml())
        settings.setAudioDevices (state->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

void AudioDevices::checkDevicesSoon()
{
    // The weak reference covers this object being destroyed during the delay. Several changes
    // schedule several checks, and one that finds the wanted devices in use does nothing.
    juce::Timer::callAfterDelay (checkDelayMs, [self = juce::WeakReference<AudioDevices> (this)] {
        if (self != nullptr)
            self->checkDevices();
    });
}

void AudioDevices::checkDevices()
{
    auto* type = manager.getCurrentDeviceTypeObject();

    if (type == nullptr)
        return;

    const auto setup = manager.getAudioDeviceSetup();
    const auto state = juce::parseXML (settings.audioDevices());

    const bool outputWrong = wantedDevice (state.get(), *type, false, setup.outputDeviceName) != setup.outputDeviceName;
    const bool inputWrong = micAllowed
                            && wantedDevice (state.get(), *type, true, setup.inputDeviceName) != setup.inputDeviceName;

    if (outputWrong || inputWrong)
        open (micAllowed);
}

juce::String AudioDevices::deviceIdentity() const
{
    const auto setup = manager.getAudioDeviceSetup();
    auto* device = manager.getCurrentAudioDevice();
    const int rate = device != nullptr ? (int) device->getCurrentSampleRate() : 0;
    const int buffer = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;

    // For example "Speakers / Mic / 48000 / 256". Rate and buffer are 0 when no device is open. A
    // buffer changed to 512 gives another key, so a latency stored under the first no longer
    // counts as measured.
    return setup.outputDeviceName + " / " + setup.inputDeviceName + " / " + juce::String (rate) + " / "
           + juce::String (buffer);
}

bool AudioDevices::latencyMeasured() const { return settings.latencyDevice() == deviceIdentity(); }

} // namespace ln
