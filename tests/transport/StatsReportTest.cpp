/*
 * Checks the stats message built from a StatsInputs: its key order, rounding, delay and what it
 * says without a device or link. everyValueDistinct fills the inputs so that swapped figures would
 * show, and most tests change one or two of them before calling statsMessage. The first test
 * compares the whole text, while later ones parse it and look at single keys.
 */
#include "transport/StatsReport.h"

#include "transport/BeatUdpReceiver.h"

#include <gtest/gtest.h>

namespace
{
// Several values show a conversion: at 48 kHz, 4824 samples are 100.5 ms and come out as 100, 510
// are 10.625 ms and come out as 11, and 0.1225 s comes out as 122.
ln::StatsInputs everyValueDistinct()
{
    ln::StatsInputs in;
    in.version = "0.2.15";
    in.os = "Linux";
    in.beatOverUdp = true;
    in.udpAlive = true;
    in.udpRttMs = 12.5;
    in.direct = false;
    in.directRttMs = 13.5;
    in.baseDelaySeconds = 0.1225;
    in.udpReceived = 1001;
    in.udpLost = 1002;
    in.udpAskedAgain = 1003;
    in.udpGaps = 1004;
    in.udpDuplicates = 1005;
    in.beatRestarts = 1006;
    in.level = 2;
    in.bufferedSamples = 4824;
    in.underruns = 1007;
    in.cutOuts = 1008;
    in.cutOutsAtMost = 1009;
    in.overflows = 1010;
    in.recording = true;
    in.takePiecesSent = 1011;
    in.takePiecesWaiting = 1012;
    in.takePiecesLost = 1013;
    in.takesUncompressed = true;
    in.sampleRate = 48000.0;
    in.latencySamples = 510;
    in.latencyMeasured = true;
    in.voice = 2;
    return in;
}

TEST (StatsReport, TheKeysComeInTheirOrderWithTheirValues)
{
    // One line, as juce::JSON writes it.
    EXPECT_EQ (ln::statsMessage (everyValueDistinct()).toStdString(),
               R"({"stats": {"app": "artist 0.2.15", "os": "Linux", "beatPath": "udp", "udpAlive": true, )"
               R"("udpRttMs": 12, "direct": false, "directRttMs": 14, "smallestCushionMs": 122, "udpReceived": 1001, )"
               R"("udpLost": 1002, "udpAskedAgain": 1003, "udpGaps": 1004, "udpDuplicates": 1005, "beatRestarts": 1006, )"
               R"("level": 2, "delayMs": 1020, "bufferedMs": 100, "underruns": 1007, "cutOuts": 1008, )"
               R"("cutOutsAtMost": 1009, "overflows": 1010, "recording": true, "takePiecesSent": 1011, )"
               R"("takePiecesWaiting": 1012, "takePiecesLost": 1013, "takesUncompressed": true, "sampleRate": 48000.0, )"
               R"("latencyMs": 11, "latencyMeasured": true, "voice": 2}})");
}

// A half goes to the even neighbour: 12.5 to 12, 13.5 to 14. A value beyond int is held at
// 2147483647, since converting 1e300 to int directly is undefined.
TEST (StatsReport, TimesAreRoundedHalvesToEven)
{
    struct Case
    {
        double rtt;
        int reported;
    };
    for (const auto& c : { Case { 12.5, 12 }, Case { 13.5, 14 }, Case { 13.4999, 13 }, Case { -0.5, 0 }, Case { 1e300, 2147483647 } })
    {
        auto in = everyValueDistinct();
        in.udpRttMs = c.rtt;
        const auto stats = juce::JSON::parse (ln::statsMessage (in))["stats"];
        EXPECT_EQ (static_cast<int> (stats["udpRttMs"]), c.reported) << c.rtt;
    }
}

// At level 0 the delay is the base delay plus 20 ms, 123 + 20 = 143. Levels 1 to 4 give 500, 1000,
// 2000 and 4000 plus the same 20.
TEST (StatsReport, TheDelayFollowsTheLevel)
{
    struct Case
    {
        int level;
        int delayMs;
    };
    for (const auto& c : { Case { 0, 143 }, Case { 1, 520 }, Case { 2, 1020 }, Case { 3, 2020 }, Case { 4, 4020 } })
    {
        auto in = everyValueDistinct();
        in.level = c.level;
        in.baseDelaySeconds = 0.123;
        const auto stats = juce::JSON::parse (ln::statsMessage (in))["stats"];
        EXPECT_EQ (static_cast<int> (stats["delayMs"]), c.delayMs) << c.level;
    }
}

TEST (StatsReport, WithoutADeviceTheAudioFiguresAreZero)
{
    auto in = everyValueDistinct();
    // Turning samples into milliseconds divides by the rate, so a rate of 0 needs its own answer.
    in.sampleRate = 0.0;
    const auto stats = juce::JSON::parse (ln::statsMessage (in))["stats"];
    EXPECT_EQ (static_cast<int> (stats["bufferedMs"]), 0);
    EXPECT_EQ (static_cast<int> (stats["latencyMs"]), 0);
}

TEST (StatsReport, BeforeTheLinkEverStartedItReportsNothingAlive)
{
    ln::BeatUdpReceiver receiver;
    // The inputs start out non-zero, so the zeros below show that readUdpFigures overwrote them.
    auto in = everyValueDistinct();
    ln::readUdpFigures (receiver, in);
    EXPECT_FALSE (in.udpAlive);
    EXPECT_FALSE (in.direct);
    EXPECT_EQ (in.udpRttMs, 0.0);
    EXPECT_EQ (in.directRttMs, 0.0);
    EXPECT_EQ (in.udpReceived + in.udpLost + in.udpAskedAgain + in.udpGaps + in.udpDuplicates, 0);
}
} // namespace
