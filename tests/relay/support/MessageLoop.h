#pragma once

#include <functional>

namespace ln::test
{

// Runs the message loop until the condition holds or the time limit passes; true if it held.
bool runUntil (const std::function<bool()>& condition, int timeLimitMs = 10000);

// Runs everything that was posted to the message thread before this call.
void runPosted();

// Waits without running the message loop, for conditions that other threads make true.
bool waitWithoutMessages (const std::function<bool()>& condition, int timeLimitMs = 10000);

} // namespace ln::test
