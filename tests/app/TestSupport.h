#pragma once

#include "app/SettingsStore.h"
#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace lntest
{

// A folder of its own for one test, removed afterwards.
class TempFolder
{
public:
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    const juce::File& path() const { return folder; }
    juce::File settingsFile() const { return folder.getChildFile ("Lumenook/Lumenook Artist.settings"); }

private:
    // A random name: test processes run side by side, and a "next free name" can be taken twice.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("lumenook-app-test-" + juce::Uuid().toString());
};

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
