#pragma once

#include "engine/StoredBeat.h"
#include "session/BoothLookup.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace ln
{
// Where the controller stands: not in a session, looking a code up, live through the relay, or in
// a cloud session on a stored beat.
enum class SessionMode
{
    idle,
    loading,
    live,
    cloud
};

inline bool inSession (SessionMode mode) { return mode == SessionMode::live || mode == SessionMode::cloud; }

// A cloud session: the stored beat a producer left behind, played here in the producer's place.
class CloudSession
{
public:
    void start (const BoothAnswer& answer, const juce::String& code);
    void clear() { *this = CloudSession(); }

    const std::shared_ptr<const StoredBeat>& beat() const { return storedBeat; }
    const juce::String& code() const { return beatCode; }
    bool beatIsAudio() const { return isAudio; }
    const juce::String& producerName() const { return producer; }

    // The song the takes belong to, from what the producer left with the beat.
    juce::String songKey() const;
    juce::String songName() const;

    // A stop keeps the place: the next play goes on from it instead of from the chosen bar.
    bool resumes() const { return resume; }
    void stopped() { resume = true; }
    void playedFrom (double ppq)
    {
        resume = false;
        startPpq = ppq;
    }
    double playbackStartPpq() const { return startPpq; }

private:
    std::shared_ptr<const StoredBeat> storedBeat;
    BoothInfo info;
    juce::String beatCode, producer;
    bool isAudio = false;
    bool resume = false;
    double startPpq = 0.0;
};
} // namespace ln
