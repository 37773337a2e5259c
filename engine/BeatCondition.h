#pragma once

#include "engine/BeatBuffer.h"
#include "engine/BeatQualityReport.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace ln
{

// The beat's condition as the session controller sees it on its tick: when to report the beat quality,
// and the status line shown after the beat skipped.
class BeatCondition
{
public:
    static constexpr int ticksBetweenReports = 20;
    static constexpr double statusLifeMs = 12000.0;

    // The session's current metre and the number of the take being recorded (0 when none).
    struct Session
    {
        int numerator = 4;
        int denominator = 4;
        int recordingTake = 0;
    };

    // Called on every controller tick; returns a report when one is due.
    std::optional<BeatQualityReport> tick (const BeatBuffer& beat, const Session& session, double nowMs);

    // The beat-skipped status line while it lasts, else empty.
    juce::String statusText (double nowMs) const;

    static int qualityAt (int level) noexcept;

private:
    int cutOutsSeen = 0;
    int ticksSinceReport = 0;
    int skippedTake = 0;
    int skippedBar = 0;
    std::optional<double> skippedAtMs;
};

} // namespace ln
