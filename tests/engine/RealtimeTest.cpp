#include "tests/support/EngineScenario.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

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
// cut-out and its replay, both voice streams and the take, with the audio thread watched throughout.
TEST_F (RealtimeGuardTest, EngineCallbackNeverAllocatesLocksOrSleeps)
{
    EngineScenario scenario (256);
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
}

} // namespace
} // namespace ln::test
