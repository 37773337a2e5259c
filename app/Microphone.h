#pragma once

#include <functional>

namespace ln
{

// Asks for access to the microphone; the answer always arrives on the message thread.
void requestMicrophone (std::function<void (bool allowed)> callback);

} // namespace ln
