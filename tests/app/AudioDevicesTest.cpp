/*
 * Checks which audio devices get opened, what notice the user sees and when a preferred device is
 * taken up again. Most of it runs on a scripted device type whose devices can be busy, unplugged
 * or plugged in; the last tests use JACK. A typical test stores a preference, opens, changes the
 * device list and lets the message loop run. Where something should happen it waits for that
 * result, and where nothing should happen it runs past the time of any check before looking.
 */
#include "DeviceFixture.h"
#include "ScriptedDeviceType.h"
#include "app/AudioDevices.h"
#include "app/Microphone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using lntest::DeviceFixture;
using lntest::pastAnyCheckMs;
using lntest::runFor;
using lntest::runUntil;

namespace
{

// Compared word for word with the notice, so a change to the app's wording has to be made here
// too.
const juce::String micBlocked =
    "Microphone blocked: allow it in Settings > Privacy & security > Microphone, then reopen the app.";

class Devices : public DeviceFixture
{
protected:
    Devices()
    {
        auto type = std::make_unique<lntest::ScriptedDeviceType> (juce::StringArray { "Speakers", "Headphones" },
                                                                  juce::StringArray { "Built-in Mic" });
        // The manager takes over the type in the next line; this pointer stays usable for as long
        // as the manager keeps it.
        scripted = type.get();
        manager.addAudioDeviceType (std::move (type));
    }

    lntest::ScriptedDeviceType* scripted;
};

// One way of opening: which devices refuse to open, whether the microphone may be used, and the
// notice and active channel counts that must follow.
struct OpenCase
{
    const char* label;
    bool micAllowed;
    juce::StringArray busy;
    juce::String notice;
    int inputs, outputs; // -1: no device open
};

// Makes a failing case print its label instead of its raw bytes.
void PrintTo (const OpenCase& c, std::ostream* os) { *os << c.label; }

class DevicesOpening : public Devices, public ::testing::WithParamInterface<OpenCase>
{
};

TEST_P (DevicesOpening, OpensWhatItCanAndSaysWhy)
{
    // Has to be set before opening, since that is when a busy device refuses.
    scripted->busy = GetParam().busy;
    devices.open (GetParam().micAllowed);

    EXPECT_EQ (notice, GetParam().notice);
    EXPECT_EQ (activeChannels (true), GetParam().inputs);
    EXPECT_EQ (activeChannels (false), GetParam().outputs);
}

// Trouble with the microphone costs only the input and leaves 0 in and 2 out. Trouble with the
// output leaves no device open at all, so both counts are -1. When the output is busy and the
// microphone refused as well, the notice tells of the output.
INSTANTIATE_TEST_SUITE_P (
    Devices, DevicesOpening,
    ::testing::Values (
        OpenCase { "Everything", true, {}, "", 1, 2 },
        OpenCase { "MicRefused", false, {}, micBlocked, 0, 2 },
        OpenCase { "MicBusy", true, { "Built-in Mic" },
                   "Couldn't open the mic (Built-in Mic is in use). Playing the beat without it.", 0, 2 },
        OpenCase { "OutputBusy", true, { "Speakers" }, "Audio device error: Speakers is in use", -1, -1 },
        OpenCase { "OutputBusyMicRefused", false, { "Speakers" }, "Audio device error: Speakers is in use", -1, -1 }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (Devices, StoredChoiceIsOpened)
{
    // Headphones come second in the scripted list, so getting them shows that the stored choice
    // was used and not simply the first device.
    prefer ("Scripted", "Headphones", "Built-in Mic");
    devices.open (true);
    EXPECT_EQ (output(), "Headphones");
}

TEST_F (Devices, ChosenDevicesAreStoredAtOnce)
{
    // Settles first, so that the change below is the one that gets stored.
    openAndSettle (true);
    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = "Headphones";
    manager.setAudioDeviceSetup (setup, true); // what the device selector does

    ASSERT_TRUE (runUntil ([this] { return settings.audioDevices().contains ("Headphones"); }));
    // The file is read without a further wait: once the settings hold the choice, it must be on
    // disk as well.
    EXPECT_TRUE (lntest::valueOnDisk (lntest::settingsFileIn (temp), "audioDevices").contains ("Headphones"));
}

// The output is checked whether or not the microphone may be used.
class DevicesReplugging : public Devices, public ::testing::WithParamInterface<bool>
{
};

TEST_P (DevicesReplugging, PreferredOutputIsReopenedWhenItReturns)
{
    // The preference stays on Headphones throughout. The fallback to Speakers must not replace it,
    // or there would be nothing to return to.
    prefer ("Scripted", "Headphones", "Built-in Mic");
    openAndSettle (GetParam());
    ASSERT_EQ (output(), "Headphones");

    scripted->unplug ("Headphones", false);
    ASSERT_EQ (output(), "Speakers") << "the manager falls back by itself";
    // Headphones may come back only after their absence was noticed. Plugged in sooner, they could
    // leave the list looking as it did before, with no return to react to.
    ASSERT_TRUE (runUntil ([this] { return notifications == 2; })) << "the unplugging is seen";
    scripted->plug ("Headphones", false);

    EXPECT_TRUE (runUntil ([this] { return output() == "Headphones"; }));
}

INSTANTIATE_TEST_SUITE_P (Devices, DevicesReplugging, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "MicAllowed" : "MicRefused"; });

// The list seen at the first change message is the starting point, even if it already
// holds the preferred device that was missing when the devices were opened.
TEST_F (Devices, FirstChangeMessageNeverChecks)
{
    prefer ("Scripted", "Headphones", "Built-in Mic");
    scripted->unplug ("Headphones", false);
    devices.open (true);
    ASSERT_EQ (output(), "Speakers");

    // The message loop has not run since the opening, so the first list seen already includes
    // Headphones and they do not count as newly arrived.
    scripted->plug ("Headphones", false, false);
    runFor (pastAnyCheckMs);

    // Shows that the one change message did arrive, so the unchanged output is not merely due to
    // silence.
    EXPECT_EQ (notifications, 1);
    EXPECT_EQ (output(), "Speakers");
}

// One device being plugged in after opening, and whether that must lead to opening again. The flag
// pluggedIsInput picks both the list it joins and the side that is checked.
struct PlugCase
{
    const char* label;
    juce::String preferredOutput, preferredInput;
    bool micAllowed;
    juce::String plugged;
    bool pluggedIsInput;
    bool reopens;
};

void PrintTo (const PlugCase& c, std::ostream* os) { *os << c.label; }

class DevicesPlugging : public Devices, public ::testing::WithParamInterface<PlugCase>
{
};

TEST_P (DevicesPlugging, ReopensOnlyOntoAReturningPreferredDevice)
{
    const auto& c = GetParam();
    prefer ("Scripted", c.preferredOutput, c.preferredInput);
    openAndSettle (c.micAllowed);
    const auto before = manager.getAudioDeviceSetup();
    // A marker that a fresh opening would wipe. It reveals a reopening that ends on the same
    // devices, which comparing names alone would miss.
    notice = "untouched";

    scripted->plug (c.plugged, c.pluggedIsInput);

    if (c.reopens)
    {
        EXPECT_TRUE (runUntil ([&] { return (c.pluggedIsInput ? input() : output()) == c.plugged; }));
        return;
    }

    // Nothing is expected here, so there is no condition to wait for and the whole period has to
    // pass.
    runFor (pastAnyCheckMs);
    EXPECT_EQ (notice, "untouched") << "opening again clears the notice";
    EXPECT_EQ (output(), before.outputDeviceName);
    EXPECT_EQ (input(), before.inputDeviceName);
}

// The first two cases plug in devices nobody asked for. The last two plug in the same preferred
// microphone, which is missing at the start: it is opened when the microphone is allowed and left
// alone when it is refused.
INSTANTIATE_TEST_SUITE_P (
    Devices, DevicesPlugging,
    ::testing::Values (PlugCase { "UnrelatedOutput", "Headphones", "Built-in Mic", true, "USB Dock", false, false },
                       PlugCase { "UnrelatedInput", "Headphones", "Built-in Mic", true, "Webcam Mic", true, false },
                       PlugCase { "PreferredInput", "Speakers", "Headset Mic", true, "Headset Mic", true, true },
                       PlugCase { "PreferredInputMicRefused", "Speakers", "Headset Mic", false, "Headset Mic", true,
                                  false }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (Devices, CheckDueAfterItsOwnerIsGoneIsDropped)
{
    prefer ("Scripted", "Headphones", "Built-in Mic");
    scripted->unplug ("Headphones", false);

    // A separate owner beside the fixture's own, so that it can be destroyed in the middle of the
    // test.
    auto doomed = std::make_unique<ln::AudioDevices> (manager, settings, notice);
    doomed->open (true);
    // Called by hand to take the list without Headphones as the starting point. Without this call,
    // the one below would be the first and would never lead to a check.
    doomed->devicesChanged();
    scripted->plug ("Headphones", false, false);
    doomed->devicesChanged(); // a real change: a check that would reopen on Headphones is due
    // Destroyed before the message loop runs again, so the check is still waiting at this point.
    doomed.reset();

    runFor (pastAnyCheckMs);
    // Headphones are both preferred and present by now, so a check that still ran would have
    // switched to them.
    EXPECT_EQ (output(), "Speakers");
}

TEST (Microphone, AnswerArrivesLaterOnTheMessageThread)
{
    std::optional<bool> answer;
    // The callback writes to a local variable, so the test has to wait for it before returning.
    ln::requestMicrophone ([&] (bool allowed) {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        answer = allowed;
    });

    EXPECT_FALSE (answer.has_value()) << "posted, not called on the spot";
    ASSERT_TRUE (runUntil ([&] { return answer.has_value(); }));
    EXPECT_TRUE (*answer);
}

// JUCE's JACK type against a private JACK dummy server (tests/support/with-jack).
class JackDevices : public DeviceFixture
{
protected:
    void SetUp() override
    {
        // Skipping here also keeps the test body from running, so machines without the server do
        // not report failures.
        if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "needs a private JACK server";

        prefer ("JACK", "system", "system");
    }
};

TEST_F (JackDevices, MicAllowedOpensOneInputAndTwoOutputs)
{
    devices.open (true);
    EXPECT_EQ (notice, "");
    EXPECT_EQ (activeChannels (true), 1);
    EXPECT_EQ (activeChannels (false), 2);
    // A JACK client takes its sample rate and block size from the server, so this text depends on
    // how the server was started.
    EXPECT_EQ (devices.deviceIdentity(), "system / system / 48000 / 256");
}

TEST_F (JackDevices, MicRefusedOpensOutputsOnly)
{
    // The input stays closed although a preferred one is stored: the refusal outweighs the
    // preference, with the same notice as on the scripted devices.
    devices.open (false);
    EXPECT_EQ (notice, micBlocked);
    EXPECT_EQ (activeChannels (true), 0);
    EXPECT_EQ (activeChannels (false), 2);
}

} // namespace
