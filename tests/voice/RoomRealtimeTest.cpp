/*
 * Drives the engine's audio callback from the test's thread, block after block, and counts
 * allocations and locks made inside it. Meanwhile the room's thread and a delivering thread work
 * on the same bridge, so the callback meets real contention. The run ends once audio has been seen
 * flowing both ways, or at a fixed number of blocks.
 */
#include "engine/Engine.h"
#include "tests/support/FixedRateDevice.h"
#include "tests/support/RealtimeGuard.h"
#include "tests/voice/FakeCallLibrary.h"
#include "voice/VoiceChat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace ln::test
{
namespace
{
// The engine's callback, watched, while the room drains the microphone and the mix on its own thread
// and the library's thread pours the producer's voice and music into both incoming streams.
TEST (RoomBesideTheEngine, TheAudioThreadNeitherAllocatesNorLocksWhileTheCallRuns)
{
    // Without the guard the count would stay zero whatever the callback did.
    if (! realtimeGuardActive())
        GTEST_SKIP() << "the real-time guard steps aside in a sanitizer build";
    VoiceBridge bridge { "producer" };
    Engine engine { bridge };
    FixedRateDevice device { 48000.0 };
    engine.audioDeviceAboutToStart (&device);
    FakeCallLibrary library;
    // Declared after the bridge, engine and library, so it goes first, while they still exist.
    VoiceChat::Room room (bridge, library);
    room.setTarget ("wss://voice.example/janus?room=2", "tok");
    ASSERT_TRUE (eventually ([&] { return bridge.voiceState == VoiceBridge::connected; }));
    bridge.sendMicrophone = true;

    std::atomic<bool> done { false };
    // From here to the join nothing may return early: destroying a joinable std::thread ends the
    // program.
    std::thread libraryThread ([&] {
        const auto voice = frameOf (std::vector<int16_t> (480, 3000), 1);
        const auto music = frameOf (std::vector<int16_t> (960, -2000), 2);
        while (! done)
            library.withCurrentRoom ([&] (FakeRoom& r) { return r.deliver ("voice", voice) && r.deliver ("music", music); });
    });

    constexpr int blockLength = 256;
    juce::AudioBuffer<float> input (1, blockLength), output (2, blockLength);
    for (int i = 0; i < blockLength; ++i)
        input.setSample (0, i, 0.3f * (float) std::sin (0.05 * i));
    const juce::AudioIODeviceCallbackContext context {};
    bool heardA = false, heardB = false;
    // Asks the library for its records, so it is called outside the watched scope.
    const auto callIsBusy = [&] {
        return heardA && heardB && library.captured().size() >= 20 && library.processed().size() >= 60;
    };
    // Drops what the setup above may have counted.
    forgetRealtimeViolations();
    // The limit ends the loop if the call never gets busy; the last expectation then fails.
    for (int block = 0; block < 2'000'000 && ! callIsBusy(); ++block)
    {
        {
            // Watches the callback alone, not the checks around it.
            RealtimeScope realtime;
            engine.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 1, output.getArrayOfWritePointers(), 2,
                                                     blockLength, context);
        }
        // Kept once seen, since the flag may drop again between blocks.
        heardA = heardA || bridge.incomingA.streaming;
        heardB = heardB || bridge.incomingB.streaming;
    }
    done = true;
    libraryThread.join();

    EXPECT_EQ (realtimeViolations(), 0) << "first: " << firstRealtimeViolation();
    // Without this, an idle call would pass the zero count above.
    EXPECT_TRUE (callIsBusy()) << "both streams sounded and the microphone went to the call";
}
} // namespace
} // namespace ln::test
