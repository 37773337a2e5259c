#include "voice/CallLibrary.h"
#include "voice/EchoProcessing.h"
#include "voice/JanusCall.h"

namespace ln::call
{
namespace
{
    // Rooms on a Janus VideoRoom with media through webrtcbin; the echo processing is WebRTC's AEC3.
    class DefaultCallLibrary final : public CallLibrary
    {
    public:
        void initialize (int logLevel) override { initializeJanusCalls (logLevel); }
        void shutdown() override { shutdownJanusCalls(); }
        std::unique_ptr<Room> createRoom() override { return createJanusRoom(); }
        std::unique_ptr<AudioProcessingModule> createProcessing (const AudioProcessingModule::Options& options) override
        {
            return createEchoProcessing (options);
        }
    };
} // namespace

CallLibrary& defaultCallLibrary()
{
    static DefaultCallLibrary library;
    return library;
}
} // namespace ln::call
