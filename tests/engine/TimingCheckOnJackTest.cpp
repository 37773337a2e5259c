// The timing check on a real JACK server, through JUCE's JACK device: claps answered by the tests'
// clapper, and a check that is stopped, interrupted by a device change, started twice or deaf. Run
// under tests/support/with-jack with CLAPPER naming the clapper program.

#include "tests/support/EngineScenario.h"
#include "tests/support/JackEngineLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace ln::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr double beatSeconds = 12.0;
constexpr int beatPieceLength = 960;

class TimingCheckOnJack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "needs a private JACK server";
        ASSERT_EQ (jack.open(), "");
        ASSERT_EQ (jack.engine.deviceRate.load(), rate);
        jack.disconnectInput();
    }

    void loopBack() { ASSERT_TRUE (jack.connect (JackEngineLoop::output, JackEngineLoop::input)); }

    // The producer's beat, far enough ahead to play throughout the test, playing.
    void playBeat()
    {
        for (int64_t start = 0; start < (int64_t) (beatSeconds * rate); start += beatPieceLength)
        {
            const auto piece = beatPiece (start, beatPieceLength);
            ASSERT_TRUE (jack.engine.beatBuffer.push (piece, onTimeArrivalMs (piece)));
        }
        ASSERT_TRUE (beatPlays()) << "the beat never played";
    }

    // True once the outputs carry sound while no check runs: with the metronome off, only the beat.
    bool beatPlays()
    {
        jack.takeOutputPeak();
        return waitFor ([this] { return ! jack.engine.timingCheck.isActive() && jack.takeOutputPeak() > 0.0f; }, 10.0);
    }

    bool clicksPlayed (int clicks)
    {
        return waitFor ([&] { return jack.engine.timingCheck.clicksPlayed() >= clicks; }, 10.0);
    }

    JackEngineLoop jack;
};

struct Clapping
{
    const char* label;
    int offset;   // where the claps land against the clicks, in samples
    int stored;
};

void PrintTo (const Clapping& c, std::ostream* os) { *os << c.label; }

class ClapsOnJack : public TimingCheckOnJack, public ::testing::WithParamInterface<Clapping>
{
};

TEST_P (ClapsOnJack, AreMeasuredWhereTheyLandAndStoredTwentyMillisecondsLater)
{
    const char* clapper = std::getenv ("CLAPPER");
    ASSERT_NE (clapper, nullptr) << "CLAPPER names the clapper program";
    // A busy machine's server may miss cycles, which the clapper's clock counts and the program's does
    // not: such a check is run again, with a clapper that learns the beat afresh.
    JackEngineLoop::Check check;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        JackClientProcess claps;
        ASSERT_TRUE (claps.start ({ clapper, "clapper", juce::String (GetParam().offset) }, "ready"));
        ASSERT_TRUE (jack.connect (JackEngineLoop::output, "clapper:in"));
        ASSERT_TRUE (jack.connect ("clapper:out", JackEngineLoop::input));
        const auto xrunsBefore = jack.xruns();
        check = jack.runCheck (true);
        if (jack.xruns() == xrunsBefore)
            break;
    }
    ASSERT_TRUE (check.finished);
    ASSERT_TRUE (check.delay.has_value()) << "the claps were not heard";
    EXPECT_EQ (*check.delay, GetParam().offset);
    EXPECT_EQ (TimingCheck::clapAdjusted (*check.delay, rate), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P (TimingCheckOnJack, ClapsOnJack,
                          ::testing::Values (Clapping { "TenMsEarly", -480, 480 }, Clapping { "TenMsLate", 480, 1440 },
                                             Clapping { "ThirtyMsEarly", -1440, 0 }),
                          [] (const auto& info) { return std::string (info.param.label); });

// A check ended halfway hands over no recording, so nothing is stored; the beat plays again, and a
// check after it measures the loop.
struct Interruption
{
    const char* label;
    std::function<void (JackEngineLoop&)> interrupt;
};

void PrintTo (const Interruption& c, std::ostream* os) { *os << c.label; }

class InterruptedOnJack : public TimingCheckOnJack, public ::testing::WithParamInterface<Interruption>
{
};

TEST_P (InterruptedOnJack, LeavesNoResultAndTheBeatPlaysAgain)
{
    loopBack();
    playBeat();
    jack.engine.timingCheck.start (false, rate);
    ASSERT_TRUE (clicksPlayed (3));

    GetParam().interrupt (jack);
    EXPECT_FALSE (jack.engine.timingCheck.isActive());
    EXPECT_TRUE (beatPlays()) << "the beat did not resume";
    EXPECT_FALSE (jack.engine.timingCheck.takeFinished()) << "an interrupted check handed over a recording";

    jack.disconnectInput();
    loopBack();
    const auto period = jack.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples();
    EXPECT_EQ (jack.runCheck (false).delay, period);
}

INSTANTIATE_TEST_SUITE_P (
    TimingCheckOnJack, InterruptedOnJack,
    ::testing::Values (Interruption { "Stop", [] (JackEngineLoop& j) { j.engine.timingCheck.stop(); } },
                       Interruption { "DeviceChange", [] (JackEngineLoop& j) { j.reopen(); } }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (TimingCheckOnJack, ASecondStartBeginsAfreshAndMeasuresTheLoop)
{
    loopBack();
    jack.engine.timingCheck.start (false, rate);
    ASSERT_TRUE (clicksPlayed (3));

    const auto check = jack.runCheck (false);
    EXPECT_EQ (check.delay, jack.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples());
    EXPECT_GE (check.seconds, TimingCheck::layoutFor (false, rate).recordingLength / rate)
        << "the second start did not record from its beginning";
    EXPECT_FALSE (jack.engine.timingCheck.takeFinished()) << "the first start handed over a recording too";
}

TEST_F (TimingCheckOnJack, WithNothingAtTheInputFindsNoResultAndTheBeatPlaysAgain)
{
    playBeat();
    const auto check = jack.runCheck (false);
    EXPECT_TRUE (check.finished);
    EXPECT_EQ (check.delay, std::nullopt);
    EXPECT_TRUE (beatPlays());
}

} // namespace
} // namespace ln::test

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
