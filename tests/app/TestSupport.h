#pragma once

#include "app/SettingsStore.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TempFolder.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace lntest
{

// Where the settings store keeps its file, inside a test's own folder.
inline juce::File settingsFileIn (const TempFolder& folder)
{
    return folder.child ("Lumenook/Lumenook Artist.settings");
}

// What the settings file holds on disk right now, read independently of any store.
inline bool onDisk (const juce::File& file, const char* key)
{
    juce::PropertiesFile disk (file, ln::SettingsStore::options());
    return disk.containsKey (key);
}

inline juce::String valueOnDisk (const juce::File& file, const char* key)
{
    juce::PropertiesFile disk (file, ln::SettingsStore::options());
    return disk.getValue (key);
}

// A settings file as an earlier version of the program left it.
inline void writeOldSettings (const juce::File& file, const juce::StringPairArray& values)
{
    juce::PropertiesFile old (file, ln::SettingsStore::options());

    for (auto& key : values.getAllKeys())
        old.setValue (key, values[key]);

    old.saveIfNeeded();
}

} // namespace lntest
