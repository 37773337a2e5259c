#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ln
{

// One thread that runs jobs in the order they were added, so slow work (the disk) never holds up
// the thread that adds them. The queue is bounded by its number of jobs and by the seconds of
// audio they carry, counted until each job has run; a job that does not fit is refused at once.
// Adding takes a lock that is never held while a job runs.
class WriterThread
{
public:
    struct Limits
    {
        int jobs = 1024;
        double seconds = 20.0;
    };

    WriterThread (juce::String threadName, Limits limits);
    // Runs every job still queued, then ends.
    ~WriterThread();

    // False, and the job is dropped, when the queue has no room for it. The thread starts with
    // the first job.
    bool add (std::function<void()> job, double seconds = 0.0);

    // Until every job added so far has run: for the end of the program and for tests.
    void waitUntilDone();

private:
    struct Job
    {
        std::function<void()> work;
        double seconds = 0.0;
    };

    void run();

    const juce::String name;
    const Limits limits;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    double queuedSeconds = 0.0;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
};

} // namespace ln
