#pragma once

#include "engine/StoredBeat.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace ln
{
// What the web service says about a session code. A live producer has no booth (404): only a
// producer who left a stored beat behind does.
struct BoothInfo
{
    juce::String url, kind, producer, project, song, name;
    double bpm = 0.0;
    int numerator = 0, denominator = 0;

    bool isAudio() const { return kind == "audio"; }
    static BoothInfo fromJson (const juce::var& json);   // missing keys read as empty or 0
};

struct BoothAnswer
{
    int status = 0;   // of the look-up; 0 when no answer came
    BoothInfo info;
    std::shared_ptr<const StoredBeat> beat;   // present when a stored beat was downloaded and decoded
};

// The look-up and, for a stored-beat code, the beat's download and its decoding at the output device's
// rate. Blocks: run it on a pool thread.
BoothAnswer lookUpBooth (const juce::String& webBase, const juce::String& code, double deviceRate = 48000.0);

// Which session a finished look-up leads into.
enum class SessionStart
{
    live,
    cloud,
    beatUnavailable
};
SessionStart sessionStartFor (const BoothAnswer& answer);

// The code being loaded: a result is used only while it is still the one the artist asked for.
class SessionLoading
{
public:
    void begin (const juce::String& code)
    {
        current = code;
        loading = true;
    }
    void cancel() { loading = false; }
    bool isLoading() const { return loading; }

    // True once, for the result of the code still being loaded; that ends the loading.
    bool finish (const juce::String& code)
    {
        if (! loading || code != current)
            return false;
        loading = false;
        return true;
    }

private:
    juce::String current;
    bool loading = false;
};
} // namespace ln
