/*
 * Keeps a looked-up booth's beat and details, and derives the song its takes belong to.
 */
#include "session/CloudSession.h"

namespace ln
{
namespace
{
    constexpr int longestProducerName = 60;
}

void CloudSession::start (const BoothAnswer& answer, const juce::String& code)
{
    clear();
    storedBeat = answer.beat;
    info = answer.info;
    beatCode = code;
    isAudio = answer.info.isAudio();
    producer = answer.info.producer.substring (0, longestProducerName);
}

juce::String CloudSession::songKey() const
{
    // Project "7" gives "p:7"; without a project, the session code keeps the key from being empty.
    return info.project.isNotEmpty() ? "p:" + info.project : "link:" + beatCode;
}

juce::String CloudSession::songName() const
{
    if (info.song.isNotEmpty())
        return info.song;
    return isAudio ? info.name : juce::String();
}
} // namespace ln
