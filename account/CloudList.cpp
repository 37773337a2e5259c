/*
 * Turns the cloud list's JSON into CloudTake records, with numbers made finite and the start bar
 * at least 1. Each entry is read whole by takeFrom, and cloudTakesFrom then keeps it only if it
 * has a name.
 */
#include "account/CloudList.h"

#include "common/StrictJson.h"

#include <cmath>

namespace ln
{

namespace
{
// A length in samples over a rate, for a duration that is a real, finite number of seconds.
double secondsOf (const juce::var& json)
{
    const auto rate = jsonDouble (json["sampleRate"]);
    const auto samples = jsonDouble (json["lengthSamples"]);
    // The negated comparisons also refuse NaN, which would pass a plain "less than" test. 88200
    // samples at a rate of 44100 give 2.0 seconds.
    if (! (rate >= 1.0) || ! (samples >= 0.0))
        return 0.0;
    const auto seconds = samples / rate;
    // An infinite sample count passes the test above and is caught here.
    return std::isfinite (seconds) ? seconds : 0.0;
}

CloudTake takeFrom (const juce::var& json)
{
    CloudTake take;
    take.name = jsonString (json["stem"]);
    take.song = jsonString (json["song"]);
    take.songName = jsonString (json["songName"]);
    take.source = jsonString (json["source"]);
    take.take = jsonInt (json["take"]);
    // A missing bar reads as 0 and becomes 1.
    take.startBar = juce::jmax (1, jsonInt (json["startBar"]));
    take.seconds = secondsOf (json);
    const auto uploaded = jsonDouble (json["uploaded"]);
    take.uploaded = std::isfinite (uploaded) ? uploaded : 0.0;
    return take;
}
} // namespace

std::vector<CloudTake> cloudTakesFrom (const juce::var& takes)
{
    std::vector<CloudTake> list;
    if (const auto* array = takes.getArray())
        for (const auto& entry : *array)
            if (auto take = takeFrom (entry); take.name.isNotEmpty())
                list.push_back (std::move (take));
    return list;
}

} // namespace ln
