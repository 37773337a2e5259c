#include "engine/BeatCondition.h"

#include <gtest/gtest.h>

namespace ln::test
{
namespace
{

const juce::String skippedAtBar5 = juce::String::fromUTF8 ("The beat skipped at bar 5 \xc2\xb7 replaying the bar before");

class BeatConditionTick : public testing::Test
{
protected:
    // Ticks until a report comes; the ticks counted include the reporting one.
    std::optional<BeatQualityReport> tickUntilReport (int& ticks, double nowMs = 0.0)
    {
        for (ticks = 1; ticks <= 100; ++ticks)
            if (auto report = condition.tick (beat, session, nowMs))
                return report;
        return std::nullopt;
    }

    BeatBuffer beat;
    BeatCondition condition;
    BeatCondition::Session session;
};

struct LevelCase
{
    int level;
    int quality;
    int delayMs;
};

class BeatConditionLevel : public BeatConditionTick, public testing::WithParamInterface<LevelCase> {};

TEST_P (BeatConditionLevel, QualityAndDelayFollowTheLevel)
{
    beat.level = GetParam().level;
    int ticks = 0;
    const auto report = tickUntilReport (ticks);
    ASSERT_TRUE (report.has_value());
    EXPECT_EQ (ticks, BeatCondition::ticksBetweenReports);
    EXPECT_EQ (report->quality, GetParam().quality);
    EXPECT_EQ (report->delayMs, GetParam().delayMs);
    EXPECT_EQ (report->skippedBar, 0);
    EXPECT_TRUE (condition.statusText (0.0).isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Levels, BeatConditionLevel,
                          testing::Values (LevelCase { 0, 0, 270 }, LevelCase { 1, 1, 520 }, LevelCase { 2, 1, 1020 },
                                           LevelCase { 3, 2, 2020 }, LevelCase { 4, 3, 4020 }));

TEST_F (BeatConditionTick, BaseCushionSetsTheDelayAtLevelZero)
{
    beat.baseCushion = 0.12;
    int ticks = 0;
    EXPECT_EQ (tickUntilReport (ticks)->delayMs, 140);
}

struct SkipCase
{
    double stopPpq;
    int numerator;
    int denominator;
    int skippedBar;
};

class BeatConditionSkip : public BeatConditionTick, public testing::WithParamInterface<SkipCase> {};

TEST_P (BeatConditionSkip, CutOutIsReportedAtOnceWithItsBar)
{
    session = { GetParam().numerator, GetParam().denominator, 7 };
    beat.stopPpqPublished = GetParam().stopPpq;
    beat.cutOuts = 1;
    beat.cutOutsAtMost = 1;

    const auto report = condition.tick (beat, session, 1000.0);
    ASSERT_TRUE (report.has_value());
    EXPECT_EQ (report->skippedBar, GetParam().skippedBar);
    EXPECT_EQ (report->skippedTake, 7);
    EXPECT_EQ (report->cutOuts, 1);
    EXPECT_EQ (report->cutOutsAtMost, 1);
    EXPECT_FALSE (condition.tick (beat, session, 1050.0).has_value()) << "the same cut-out is not news";
}

INSTANTIATE_TEST_SUITE_P (Bars, BeatConditionSkip,
                          testing::Values (SkipCase { 17.0, 4, 4, 5 }, SkipCase { 16.0, 4, 4, 5 },
                                           SkipCase { 15.999, 4, 4, 4 }, SkipCase { 12.0, 6, 8, 5 },
                                           SkipCase { 0.0, 4, 4, 1 }));

TEST_F (BeatConditionTick, StatusTextLastsTwelveSeconds)
{
    beat.stopPpqPublished = 17.0;
    beat.cutOuts = 1;
    condition.tick (beat, session, 5000.0);

    EXPECT_EQ (condition.statusText (5000.0), skippedAtBar5);
    EXPECT_EQ (condition.statusText (5000.0 + 11999.0), skippedAtBar5);
    EXPECT_TRUE (condition.statusText (5000.0 + 12000.0).isEmpty());
}

TEST_F (BeatConditionTick, NotRecordingReportsNoTake)
{
    session.recordingTake = 0;
    beat.cutOuts = 2;
    EXPECT_EQ (condition.tick (beat, session, 0.0)->skippedTake, 0);
}

} // namespace
} // namespace ln::test
