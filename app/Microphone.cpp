#include "app/Microphone.h"

#include <juce_events/juce_events.h>

namespace ln
{

// Linux has no microphone permission; the answer is still posted so that every caller
// sees the same asynchronous order as on systems that ask the person.
void requestMicrophone (std::function<void (bool allowed)> callback)
{
    juce::MessageManager::callAsync ([callback = std::move (callback)] { callback (true); });
}

} // namespace ln
