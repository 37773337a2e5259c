#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace ln
{

// The names under which "Mic & speakers" lists the kinds of audio device.
namespace deviceTypeNames
{
constexpr auto jack = "JACK or PipeWire";
constexpr auto alsa = "Sound card (ALSA)";
} // namespace deviceTypeNames

// How often the JACK type looks for clients (PipeWire's nodes, say) that came or went: JUCE's
// own type only tells of connections changing.
constexpr int jackRescanMs = 1000;

// Gives the manager JUCE's device types of this system under names a user understands, JACK
// first: a JACK server (or PipeWire's JACK layer) that answers was started on purpose and keeps
// the timing exact, and ALSA's default device reaches PipeWire too, through its ALSA plug-in.
// A stored device state that names a type by JUCE's name finds it again by its devices' names.
// Call before the manager is first used.
void addSystemDeviceTypes (juce::AudioDeviceManager& manager);

// One of JUCE's device types under another name, whose devices carry that name too (the manager
// tells types apart by it). With a rescan period, it rescans that often while one of its devices
// is in use, and tells its listeners when the device lists differ.
std::unique_ptr<juce::AudioIODeviceType> renamedDeviceType (std::unique_ptr<juce::AudioIODeviceType> type,
                                                            const juce::String& name, int rescanMs = 0);

} // namespace ln
