#pragma once

#include "voice/CallLibrary.h"

namespace ln::call
{

// Rooms on a Janus VideoRoom, media through GStreamer's webrtcbin.
void initializeJanusCalls (int logLevel);
void shutdownJanusCalls();
std::unique_ptr<Room> createJanusRoom();

} // namespace ln::call
