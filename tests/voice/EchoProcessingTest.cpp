/*
 * Runs a simulated microphone, holding only the echo of the headphones, through the echo
 * processing and measures how much is removed. The loss is taken from second 2 to 5, which leaves
 * the processing two seconds to adapt.
 */
#include "tests/voice/SimulatedEcho.h"
#include "voice/EchoProcessing.h"

#include <gtest/gtest.h>

namespace ln::test
{
namespace
{
using Options = call::AudioProcessingModule::Options;

// The order of the fields matters: microphone is computed from far, so far must be declared first.
struct EchoScene
{
    std::vector<float> far = echo::speechLike (5.0, 1, 0.5f);
    std::vector<float> microphone = echo::echoOf (far);
};

TEST (EchoProcessing, TakesTheHeadphonesOutOfTheMicrophone)
{
    const EchoScene scene;
    auto processing = call::createEchoProcessing (Options { true, true, true, false });
    const auto out = echo::process (*processing, scene.far, scene.microphone);
    EXPECT_GT (echo::lossDb (scene.microphone, out, 2.0, 5.0), 20.0);
}

// With echo control off nothing learns the echo; the noise suppressor alone takes little of it.
TEST (EchoProcessing, WithEchoControlOffTheEchoStays)
{
    const EchoScene scene;
    auto processing = call::createEchoProcessing (Options { false, true, true, false });
    const auto out = echo::process (*processing, scene.far, scene.microphone);
    EXPECT_LT (echo::lossDb (scene.microphone, out, 2.0, 5.0), 6.0);
}

TEST (EchoProcessing, AFrameOfAnotherLengthIsLeftAsItIs)
{
    auto processing = call::createEchoProcessing (Options { true, true, true, false });
    // Each row breaks the 480-sample, 48000 Hz, mono format in one way: length, rate, channels, or
    // no samples. The constant 1234 makes any change visible.
    for (auto [length, rate, channels] : { std::tuple { 479, 48000, 1 }, { 480, 44100, 1 }, { 960, 48000, 2 }, { 0, 0, 1 } })
    {
        call::AudioFrame frame (std::vector<int16_t> ((size_t) length, 1234), rate, channels, length / channels);
        processing->processReverseStream (frame);
        processing->processStream (frame);
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (frame.data()[i], 1234) << length << " samples at " << rate;
    }
}
} // namespace
} // namespace ln::test
