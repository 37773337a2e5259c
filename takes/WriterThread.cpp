#include "takes/WriterThread.h"

namespace ln
{

WriterThread::WriterThread (juce::String threadName, Limits bounds) : name (std::move (threadName)), limits (bounds) {}

WriterThread::~WriterThread()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
}

bool WriterThread::add (std::function<void()> job, double seconds)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if ((int) queue.size() >= limits.jobs || queuedSeconds + seconds > limits.seconds)
            return false;

        queue.push_back ({ std::move (job), seconds });
        queuedSeconds += seconds;
        // Started here rather than at construction, so a process forked before the first job
        // (a test's death test) starts its own.
        if (! thread.joinable())
            thread = std::thread ([this] { run(); });
    }
    changed.notify_all();
    return true;
}

void WriterThread::waitUntilDone()
{
    std::unique_lock<std::mutex> lock (mutex);
    changed.wait (lock, [this] { return queue.empty() && ! busy; });
}

void WriterThread::run()
{
    juce::Thread::setCurrentThreadName (name);
    std::unique_lock<std::mutex> lock (mutex);
    for (;;)
    {
        changed.wait (lock, [this] { return stopping || ! queue.empty(); });
        if (queue.empty())
            return;

        auto job = std::move (queue.front());
        queue.pop_front();
        busy = true;
        lock.unlock();
        job.work();
        job.work = nullptr;   // what it held goes before the lock is taken again
        lock.lock();

        busy = false;
        queuedSeconds = queue.empty() ? 0.0 : queuedSeconds - job.seconds;
        changed.notify_all();
    }
}

} // namespace ln
