/*
 * Turns the beat buffer's counters into a quality report, at once when the cut-out count has moved
 * and otherwise on every twentieth tick, and remembers where and when the beat skipped for the
 * status line.
 */
#include "engine/BeatCondition.h"

#include <cmath>

namespace ln
{

int BeatCondition::qualityAt (int level) noexcept
{
    constexpr int qualityByLevel[] = { 0, 1, 1, 2, 3 };
    return qualityByLevel[juce::jlimit (0, BeatBuffer::maxLevel, level)];
}

std::optional<BeatQualityReport> BeatCondition::tick (const BeatBuffer& beat, const Session& session, double nowMs)
{
    const auto cutOuts = beat.cutOuts.load();
    const auto skipped = cutOuts != cutOutsSeen;
    if (! skipped && ++ticksSinceReport < ticksBetweenReports)
        return std::nullopt;
    ticksSinceReport = 0;

    if (skipped)
    {
        cutOutsSeen = cutOuts;
        const auto barLength = session.numerator * 4.0 / session.denominator;
        // Bars count from 1, and a stop exactly on a barline belongs to the bar starting there: in
        // 6/8 a bar is 3 quarter notes, so 6.0 gives bar 3. The small addend keeps 5.9999999 from
        // giving bar 2.
        skippedBar = (int) std::floor (beat.stopPpqPublished / barLength + 0.000001) + 1;
        skippedTake = session.recordingTake;
        skippedAtMs = nowMs;
    }

    const auto level = beat.level.load();
    return BeatQualityReport { qualityAt (level), (int) std::lround ((beat.cushionAt (level) + 0.02) * 1000.0),
                               cutOuts, beat.cutOutsAtMost.load(), skippedTake, skippedBar };
}

juce::String BeatCondition::statusText (double nowMs) const
{
    if (! skippedAtMs.has_value() || nowMs >= *skippedAtMs + statusLifeMs)
        return {};
    return "The beat skipped at bar " + juce::String (skippedBar)
           + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 replaying the bar before"));
}

} // namespace ln
