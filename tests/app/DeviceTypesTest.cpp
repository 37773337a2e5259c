/*
 * Checks the device types the program adds to JUCE's audio device manager: a scripted type wrapped
 * under another name, and the system's own types on a JACK server. The scripted tests change the
 * device lists behind the wrapper and watch, through DeviceFixture, which device is open and
 * whether change messages arrive. A type must be added before the devices open, and the first
 * change message must have arrived before a test counts later ones.
 */
#include "DeviceFixture.h"
#include "ScriptedDeviceType.h"
#include "app/DeviceTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>

using lntest::runFor;
using lntest::runUntil;

namespace
{

constexpr int fastRescanMs = 50;

// The scripted type under a name of the program's own, as the JACK and ALSA types are.
class RenamedDevices : public lntest::DeviceFixture
{
protected:
    void useScripted (int rescanMs)
    {
        auto type = std::make_unique<lntest::ScriptedDeviceType> (juce::StringArray { "Speakers", "Headphones" },
                                                                  juce::StringArray { "Built-in Mic" });
        // Taken before the move, since the wrapper and then the manager own the type from here on.
        scripted = type.get();
        manager.addAudioDeviceType (ln::renamedDeviceType (std::move (type), "Friendly", rescanMs));
    }

    // Not owned: valid only after useScripted and while the manager keeps the type.
    lntest::ScriptedDeviceType* scripted = nullptr;
};

TEST_F (RenamedDevices, TheOpenedDeviceKeepsTheTypeItCameFrom)
{
    useScripted (0);
    prefer ("Friendly", "Headphones", "Built-in Mic");
    openAndSettle (true);

    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "Friendly");
    EXPECT_EQ (device->getTypeName(), "Friendly");
    // Headphones is the second of the two outputs, so index 1 also shows that the wrapper can
    // still match an opened device to its list; a failed match would give -1.
    EXPECT_EQ (manager.getCurrentDeviceTypeObject()->getIndexOfDevice (device, false), 1);
    EXPECT_EQ (activeChannels (true), 1);
    EXPECT_EQ (activeChannels (false), 2);
}

TEST_F (RenamedDevices, StateStoredUnderTheOldTypeNameFindsItsDevices)
{
    useScripted (0);
    prefer ("Scripted", "Headphones", "Built-in Mic");
    devices.open (true);

    EXPECT_EQ (notice, "");
    EXPECT_EQ (output(), "Headphones");
}

// One rescan interval and what must follow from it. An interval of 0 means the type does not
// rescan.
struct RescanCase
{
    const char* label;
    int rescanMs;
    bool reopensOnHeadphones;
};

void PrintTo (const RescanCase& c, std::ostream* os) { *os << c.label; }

class RenamedDevicesRescanning : public RenamedDevices, public ::testing::WithParamInterface<RescanCase>
{
};

// The preferred output goes and comes back without the type announcing either, as a PipeWire
// node does behind JUCE's JACK type: only a rescanning type notices, and then the program follows.
TEST_P (RenamedDevicesRescanning, PreferredOutputThatComesBackUnannouncedIsReopened)
{
    useScripted (GetParam().rescanMs);
    prefer ("Friendly", "Headphones", "Built-in Mic");
    openAndSettle (true);
    ASSERT_EQ (output(), "Headphones");

    scripted->unplug ("Headphones", false, false);
    // The loss must be seen before the device is plugged in again. If both changes fell between
    // two rescans, the list would look the same as before and nothing would be reopened.
    if (GetParam().reopensOnHeadphones)
    {
        ASSERT_TRUE (runUntil ([this] { return output() == "Speakers"; })) << "falls back once the loss is seen";
    }
    scripted->plug ("Headphones", false, false);

    if (GetParam().reopensOnHeadphones)
    {
        EXPECT_TRUE (runUntil ([this] { return output() == "Headphones" && activeChannels (false) == 2; }));
        return;
    }
    // Without rescanning there is no event to wait for, so the test waits past the time of any
    // check. The one notification counted is the opening's own, from openAndSettle.
    runFor (lntest::pastAnyCheckMs);
    EXPECT_EQ (notifications, 1) << "nothing was announced";
}

INSTANTIATE_TEST_SUITE_P (RenamedDevices, RenamedDevicesRescanning,
                          ::testing::Values (RescanCase { "Rescanning", fastRescanMs, true },
                                             RescanCase { "NotRescanning", 0, false }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST_F (RenamedDevices, RescanningStopsWithTheLastDevice)
{
    useScripted (fastRescanMs);
    openAndSettle (true);
    manager.closeAudioDevice();
    runFor (10 * fastRescanMs); // the closing's own change message
    // Counted after the closing has settled, so any later increase could only come from a rescan
    // that is still running.
    const int before = notifications;

    scripted->plug ("USB Dock", false, false);
    // Twenty intervals of 50 ms make one second, enough for a live rescan to find the new device.
    runFor (20 * fastRescanMs);

    EXPECT_EQ (notifications, before);
}

// JUCE's own types on a private JACK dummy server (tests/support/with-jack).
class SystemDeviceTypes : public lntest::DeviceFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr || std::getenv ("DELAY_LINE") == nullptr)
            GTEST_SKIP() << "needs a private JACK server and the delay line program";
        ln::addSystemDeviceTypes (manager);
    }

    // Asks the type now in use, so it lists JACK clients only while the manager is on the JACK
    // type.
    juce::StringArray jackOutputs() { return manager.getCurrentDeviceTypeObject()->getDeviceNames (false); }
};

TEST_F (SystemDeviceTypes, AreListedUnderTheirOwnNamesJackFirst)
{
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());

    EXPECT_EQ (names, (juce::StringArray { ln::deviceTypeNames::jack, ln::deviceTypeNames::alsa }));
}

TEST_F (SystemDeviceTypes, AStoredJackStateOpensTheJackServer)
{
    prefer ("JACK", "system", "system");
    devices.open (true);

    EXPECT_EQ (notice, "");
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), ln::deviceTypeNames::jack);
    // The identity reads output, input, sample rate and buffer size. The server must therefore run
    // at 48000, while its period comes from the environment.
    EXPECT_EQ (devices.deviceIdentity(), "system / system / 48000 / " + juce::String (std::getenv ("JACK_TEST_PERIOD")));
}

// A client with ports that joins the server and leaves it is seen both times; the device in use stays.
TEST_F (SystemDeviceTypes, JackClientsThatComeAndGoAreSeen)
{
    openAndSettle (true);
    ASSERT_EQ (output(), "system");

    juce::ChildProcess client;
    ASSERT_TRUE (client.start (juce::StringArray { std::getenv ("DELAY_LINE"), "late-client", "1" }));
    EXPECT_TRUE (runUntil ([this] { return jackOutputs().contains ("late-client"); }, 20000));
    // Taken once the client is listed, so the wait below needs a further message, one for its
    // leaving.
    const int seen = notifications;

    client.kill();
    EXPECT_TRUE (runUntil ([this] { return ! jackOutputs().contains ("late-client"); }, 20000));
    EXPECT_TRUE (runUntil ([&] { return notifications > seen; }));
    runFor (lntest::pastAnyCheckMs);
    EXPECT_EQ (output(), "system");
    EXPECT_EQ (activeChannels (false), 2);
}

} // namespace
