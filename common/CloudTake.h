#pragma once

#include <juce_core/juce_core.h>

namespace ln
{
// One take kept in the cloud, as the service lists it and the takes sheet shows it.
struct CloudTake
{
    juce::String name;       // the take's file stem: the key of every cloud action
    juce::String song;       // the song's identity; empty for takes from before songs existed
    juce::String songName;
    juce::String source;
    int take = 0;
    int startBar = 1;        // at least 1
    double seconds = 0.0;    // length; 0 when the rate is unknown
    double uploaded = 0.0;   // seconds since 1970
    bool local = false;      // this computer holds a copy in its takes folder
};
} // namespace ln
