/*
 * Polls a condition under a time limit, either running JUCE's message loop in 5 ms slices or
 * sleeping so that posted callbacks stay undelivered. The condition is tested before the clock, so
 * one that already holds succeeds at once.
 */
#include "tests/relay/support/MessageLoop.h"

#include <juce_events/juce_events.h>

namespace ln::test
{

bool runUntil (const std::function<bool()>& condition, int timeLimitMs)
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

void runPosted()
{
    // Shared with the callback, which may still run after runUntil has given up.
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    runUntil ([ran] { return *ran; });
}

bool waitWithoutMessages (const std::function<bool()>& condition, int timeLimitMs)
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

} // namespace ln::test
