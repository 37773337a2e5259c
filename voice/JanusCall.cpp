#include "voice/JanusCall.h"

#include "voice/JanusRoom.h"

#include <gst/gst.h>

namespace ln::call
{

// The program keeps no log of its own; GStreamer's own debug output stays as its environment sets it.
void initializeJanusCalls (int)
{
    gst_init (nullptr, nullptr);
}

// GStreamer cannot be started again once ended, and a later call may need it: it stays loaded.
void shutdownJanusCalls()
{
}

std::unique_ptr<Room> createJanusRoom()
{
    return std::make_unique<JanusRoom>();
}

} // namespace ln::call
