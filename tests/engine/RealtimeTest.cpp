#include "engine/TakeTap.h"
#include "tests/support/EngineScenario.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace ln::test
{
namespace
{

class RealtimeGuardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! realtimeGuardActive())
            GTEST_SKIP() << "the real-time guard steps aside in a sanitizer build";
        forgetRealtimeViolations();
    }
    void TearDown() override { forgetRealtimeViolations(); }
};

std::mutex someMutex;

void allocate()
{
    int* volatile allocated = new int (7);   // volatile, so the pair cannot be optimised away
    delete allocated;
}

void lockMutex()
{
    std::lock_guard<std::mutex> lock (someMutex);
}

struct Offence
{
    const char* name;
    void (*commit)();
    const char* firstCall;
};

class RealtimeGuardCatches : public RealtimeGuardTest, public testing::WithParamInterface<Offence> {};

TEST_P (RealtimeGuardCatches, DeliberateOffence)
{
    {
        RealtimeScope realtime;
        GetParam().commit();
    }
    EXPECT_GT (realtimeViolations(), 0);
    EXPECT_STREQ (firstRealtimeViolation(), GetParam().firstCall);
}

INSTANTIATE_TEST_SUITE_P (
    Offences, RealtimeGuardCatches,
    testing::Values (Offence { "Allocation", allocate, "operator new" },
                     Offence { "MutexLock", lockMutex, "pthread_mutex_lock" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (RealtimeGuardTest, OutsideAScopeNothingIsRecorded)
{
    auto allocated = std::make_unique<int> (7);
    std::lock_guard<std::mutex> lock (someMutex);
    EXPECT_EQ (realtimeViolations(), 0);
}

// Fifteen seconds of a session with everything the engine does: count-in, clicks, the beat with a
// cut-out and its replay, both voice streams, a listen with its clicks and the take, with the audio
// thread watched throughout.
TEST_F (RealtimeGuardTest, EngineCallbackNeverAllocatesLocksOrSleeps)
{
    EngineScenario scenario (256);
    auto listen = std::make_unique<Engine::Listen>();
    listen->audio.setSize (1, (int) (20.0 * EngineScenario::rate));
    listen->audio.clear();
    listen->tempoMap = { { 0, 0.0, 120.0 / (EngineScenario::rate * 60.0), 3, 4 } };
    scenario.engine().setListen (std::move (listen));
    for (int block = 0; block < (int) (15.0 * EngineScenario::rate / 256); ++block)
    {
        scenario.prepareBlock();
        RealtimeScope realtime;
        scenario.runBlock();
    }
    scenario.prepareBlock();

    EXPECT_EQ (realtimeViolations(), 0) << "first: " << firstRealtimeViolation();
    const auto& seen = scenario.observed();
    EXPECT_TRUE (seen.countIn);
    EXPECT_TRUE (seen.clockWentBack) << "a bar was replayed";
    EXPECT_TRUE (seen.voiceA);
    EXPECT_TRUE (seen.voiceB);
    EXPECT_GT (seen.tapSamples, 0);
    EXPECT_GE (scenario.engine().beatBuffer.cutOuts, 1);
    EXPECT_GT (scenario.engine().listenPpq.load(), 0.0);
}

// A whole timing check in the engine's callback, with the beat and voices arriving as in a session.
TEST_F (RealtimeGuardTest, TimingCheckBlocksNeverAllocateLockOrSleep)
{
    EngineScenario scenario (256);
    auto& check = scenario.engine().timingCheck;
    check.start (true, EngineScenario::rate);
    for (int block = 0; block < 10000 && check.isActive(); ++block)
    {
        scenario.prepareBlock();
        RealtimeScope realtime;
        scenario.runBlock();
    }

    EXPECT_EQ (realtimeViolations(), 0) << "first: " << firstRealtimeViolation();
    EXPECT_TRUE (check.takeFinished());
}

// The tap's writer at a 64-frame buffer while the reader stalls: runs go on in the last slot, full
// slots close, and once the tap is full runs are dropped; the reader now and then takes a block,
// the slot being filled included.
TEST_F (RealtimeGuardTest, TakeTapWritesNeverAllocateLockOrSleep)
{
    constexpr int runLength = 64;
    constexpr double ppqPerSample = 120.0 / (48000.0 * 60.0);
    auto tap = std::make_unique<TakeTap>();
    std::vector<float> run (runLength, 0.25f);
    TakeTap::Block block;

    const auto runs = TakeTap::numSlots * (TakeTap::blockCapacity / runLength) + 3000;
    for (int64_t i = 0; i < runs; ++i)
    {
        const auto at = i * runLength;
        {
            RealtimeScope realtime;
            tap->write ({ at, (double) at * ppqPerSample, 120.0, 4, 4 }, i % 3 == 0 ? nullptr : run.data(), 0, runLength);
        }
        if (i % 2000 == 0)
            tap->read (block);
    }

    EXPECT_EQ (realtimeViolations(), 0) << "first: " << firstRealtimeViolation();
    EXPECT_GT (tap->droppedRuns(), 0);
}

} // namespace
} // namespace ln::test
