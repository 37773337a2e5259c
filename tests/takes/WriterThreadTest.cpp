/*
 * Checks how a writer thread limits its queue, keeps its order and finishes on destruction.
 * HeldThread blocks the thread inside job 0, so later jobs pile up and the limits can be tested
 * without timing. letGo then frees job 0 and waits for the queue to empty before ran is read.
 */
#include "takes/WriterThread.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace
{
// The first job holds the thread, as a stalled disk would, until the test lets it go.
struct HeldThread : ::testing::Test
{
    HeldThread()
    {
        EXPECT_TRUE (thread.add ([this] {
            started.set_value();
            release.get_future().wait();
            ran.push_back (0);
        }));
        // Job 0 must already be running here, or it could take one of the two waiting places.
        started.get_future().wait();
    }

    void letGo()
    {
        release.set_value();
        thread.waitUntilDone();
    }

    ln::WriterThread thread { "test writer", { 2, 1.0 } };   // two waiting jobs, one second
    std::promise<void> started, release;
    std::vector<int> ran;
};

TEST_F (HeldThread, AJobThatDoesNotFitIsRefusedAtOnceAndTheRestRunInOrder)
{
    // With 0.5 s waiting, 0.6 more makes 1.1 and is refused; another 0.5 reaches 1.0 exactly and
    // fits. Job 4 adds no time but would be a third waiting job.
    const struct
    {
        int id;
        double seconds;
        bool fits;
    } jobs[] = {
        { 1, 0.5, true }, { 2, 0.6, false }, { 3, 0.5, true }, { 4, 0.0, false },
    };
    for (const auto& job : jobs)
    {
        SCOPED_TRACE (job.id);
        EXPECT_EQ (thread.add ([this, id = job.id] { ran.push_back (id); }, job.seconds), job.fits);
    }

    letGo();
    EXPECT_EQ (ran, (std::vector<int> { 0, 1, 3 }));
    EXPECT_TRUE (thread.add ([this] { ran.push_back (5); }, 1.0)) << "room again once written";
    thread.waitUntilDone();
    EXPECT_EQ (ran.back(), 5);
}

TEST (WriterThread, EndingRunsWhatIsStillQueued)
{
    std::vector<int> ran;
    {
        // The inner scope destroys the thread before ran is read, so the checks need no lock.
        ln::WriterThread thread { "test writer", {} };
        for (int i = 0; i < 100; ++i)
            thread.add ([&ran, i] { ran.push_back (i); }, 0.1);
    }
    EXPECT_EQ (ran.size(), 100u);
    EXPECT_EQ (ran.back(), 99);
}

} // namespace
