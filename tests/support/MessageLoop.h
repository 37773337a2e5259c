#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace lntest
{

// Runs the message loop until the condition holds or the time limit passes; true if it held.
inline bool runUntil (const std::function<bool()>& condition, int timeLimitMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeLimitMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

inline void runFor (int ms) { runUntil ([] { return false; }, ms); }

// Runs everything that was posted to the message thread before this call.
inline void runPosted()
{
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    runUntil ([ran] { return *ran; });
}

// Waits without running the message loop, for conditions that other threads make true.
inline bool waitWithoutMessages (const std::function<bool()>& condition, int timeLimitMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeLimitMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

} // namespace lntest
