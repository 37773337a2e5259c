#pragma once

// The cloud list as the takes sheet shows it. Pure functions of juce_core.

#include <juce_core/juce_core.h>

#include <vector>

namespace ln
{

// One take of the cloud list as the service describes it; missing or mistyped keys read as empty or 0.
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

    static CloudTake fromJson (const juce::var& json);
};

// The takes of one song, in the order the service listed them.
struct CloudSong
{
    static constexpr const char* olderTakesTitle = "Older takes";

    juce::String key;     // the song's identity; empty for the older takes
    juce::String title;   // the first take's song name, or "Older takes" for a song without key or name
    std::vector<CloudTake> takes;
};

// The "takes" array of a cloud list answer, in its order; anything else reads as no takes.
std::vector<CloudTake> cloudTakesFrom (const juce::var& takes);

// Songs in the order their first take appears, except that the takes without a song come last.
std::vector<CloudSong> groupBySong (const std::vector<CloudTake>& takes);

} // namespace ln
