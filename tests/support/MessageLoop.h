#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace lntest
{
// Runs the message loop until done() holds or the bound passes; false if it never held.
inline bool pumpUntil (const std::function<bool()>& done, int boundMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

inline void pumpFor (int ms) { pumpUntil ([] { return false; }, ms); }
} // namespace lntest
