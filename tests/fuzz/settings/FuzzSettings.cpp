// libFuzzer target: the settings file as the program reads it at start-up, every setting read through
// the settings store, and the audio device state it holds read as XML the way the device opening does.

#include "app/SettingsStore.h"

#include <unistd.h>

#include <cstdint>

namespace
{
juce::File settingsFile()
{
    static const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("lumenook-fuzz-settings-" + juce::String ((int) getpid()) + ".settings");
    return file;
}

void readDevices (const juce::String& stateXml)
{
    const auto state = juce::parseXML (stateXml);
    if (state == nullptr)
        return;
    for (const auto* attribute : { "deviceType", "audioOutputDeviceName", "audioInputDeviceName",
                                   "audioDeviceRate", "audioDeviceBufferSize", "audioDeviceInChans", "audioDeviceOutChans" })
        state->getStringAttribute (attribute);
    state->getDoubleAttribute ("audioDeviceRate");
    state->getIntAttribute ("audioDeviceBufferSize");
    juce::BigInteger channels;
    channels.parseString (state->getStringAttribute ("audioDeviceInChans", "11"), 2);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = settingsFile();
    file.replaceWithData (data, size);
    {
        ln::SettingsStore settings (file);
        settings.tracksOpen(), settings.metronome(), settings.metronomeLevel(), settings.countIn();
        settings.takesUncompressed(), settings.artistName(), settings.installId(), settings.sessionCode();
        settings.latencyDevice(), settings.latencySamples(), settings.lastTake();
        settings.relayAddress(), settings.webBase(), settings.accountToken();
        readDevices (settings.audioDevices());
    }
    file.deleteFile();
    return 0;
}
