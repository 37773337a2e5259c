#pragma once

namespace ln
{
// What the producer is told about the beat as it arrives here.
struct BeatQualityReport
{
    int quality = 0;         // 0 best … 3 worst
    int delayMs = 0;
    int cutOuts = 0;
    int cutOutsAtMost = 0;
    int skippedTake = 0;
    int skippedBar = 0;
};
} // namespace ln
