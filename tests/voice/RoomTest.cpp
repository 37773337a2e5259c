/*
 * Checks how a room joins, leaves, rejoins and retries, using a fake library that logs each step
 * as a string and a clock that the test sets. A test sets a target or changes the fake, and the
 * room's thread notices in a later round, so changes are awaited with eventually. That nothing
 * happens is shown by letting a number of rounds pass and counting again. The last two tests use
 * the room's default clock and look at the library's start and stop and at what a room's
 * destructor leaves behind.
 */
#include "tests/voice/FakeCallLibrary.h"
#include "voice/VoiceChat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace ln::test
{
namespace
{
constexpr auto url = "wss://voice.example/janus?room=4711";
constexpr auto token = "tok-A.1";

class RoomTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The first attempt is made at this time, and the retry times below are counted from it.
        clock.set (1000.0);
        room = std::make_unique<VoiceChat::Room> (bridge, library, [this] { return clock.read(); });
    }
    void TearDown() override
    {
        // The room's thread must not be stuck on a held clock when the room is destroyed.
        clock.release();
        room.reset();
    }

    bool reaches (int state) { return eventually ([&] { return bridge.voiceState == state; }); }
    size_t connectCount() { return library.connects().size(); }
    void connect()
    {
        room->setTarget (url, token);
        ASSERT_TRUE (reaches (VoiceBridge::connected));
    }
    // Events from the first `from` on, so a test reads what its last step did.
    std::vector<std::string> eventsSince (size_t from)
    {
        // A single copy, so both iterators belong to one list even while the room adds events. If
        // `from` lies past the end, the result is empty.
        const auto all = library.events();
        return { all.begin() + (std::ptrdiff_t) std::min (from, all.size()), all.end() };
    }

    VoiceBridge bridge { "producer" };
    FakeCallLibrary library;
    TestClock clock;
    std::unique_ptr<VoiceChat::Room> room;
};

TEST_F (RoomTest, JoinsTheTargetListeningToTheProducerAndPublishesTheMicrophone)
{
    connect();

    ASSERT_EQ (connectCount(), 1u);
    const auto joined = library.connects()[0];
    EXPECT_EQ (joined.url, url);
    EXPECT_EQ (joined.token, token);
    EXPECT_TRUE (joined.autoSubscribe);
    // Both callbacks are set before connecting, so they are in place for the first frame.
    EXPECT_EQ (library.events(), (std::vector<std::string> { "listen producer/voice", "listen producer/music", "connect" }));
    ASSERT_EQ (library.published().size(), 1u);
    const auto track = library.published()[0];
    EXPECT_EQ (track.track, "voice");
    EXPECT_EQ (track.source, call::TrackSource::microphone);
    EXPECT_EQ (track.rate, 48000);
    EXPECT_EQ (track.channels, 1);
    EXPECT_EQ (library.initializeCount(), 1);
    EXPECT_EQ (library.lastLogLevel(), 3);
}

TEST_F (RoomTest, TheSameTargetAgainDoesNothingANewTokenReconnects)
{
    connect();
    room->setTarget (url, token);
    // Twenty rounds in which the room has the chance to reconnect wrongly.
    ASSERT_TRUE (clock.waitRounds (20));
    EXPECT_EQ (connectCount(), 1u);
    EXPECT_EQ (library.events().size(), 3u) << "nothing was left or joined";

    const auto before = library.events().size();
    room->setTarget (url, "tok-B");
    // The state was connected before the change too, so only the second connect shows that the new
    // target was taken.
    ASSERT_TRUE (eventually ([&] { return connectCount() == 2 && bridge.voiceState == VoiceBridge::connected; }));
    EXPECT_EQ (library.connects()[1].token, "tok-B");
    EXPECT_EQ (library.connects()[1].url, url);
    // The old room is cleared, left and destroyed before the new one is set up, so two never exist
    // side by side.
    EXPECT_EQ (eventsSince (before), (std::vector<std::string> { "clear producer/voice", "clear producer/music",
                                                                 "disconnect", "destroy", "listen producer/voice",
                                                                 "listen producer/music", "connect" }));
}

TEST_F (RoomTest, TwoEmptyStringsLeaveTheRoomAndGoIdle)
{
    connect();
    library.producerInRoom = true;
    // Presence has to be true first, or finding it false after leaving would prove nothing.
    ASSERT_TRUE (eventually ([&] { return bridge.remotePresent.load(); }));

    const auto before = library.events().size();
    room->setTarget ({}, {});
    ASSERT_TRUE (reaches (VoiceBridge::idle));
    // The idle state does not tell whether the last event is logged yet, so the events are awaited
    // on their own.
    ASSERT_TRUE (eventually ([&] { return eventsSince (before).size() == 4; }));
    EXPECT_EQ (eventsSince (before),
               (std::vector<std::string> { "clear producer/voice", "clear producer/music", "disconnect", "destroy" }));
    EXPECT_FALSE (bridge.remotePresent);
    EXPECT_TRUE (library.everyRoomClearedItsCallbacksBeforeGoing());
    ASSERT_TRUE (clock.waitRounds (20));
    EXPECT_EQ (connectCount(), 1u);
}

TEST_F (RoomTest, ADroppedRoomIsJoinedAgainAtOnce)
{
    connect();
    // Returning true lets the assertion also confirm that there was a room to drop.
    ASSERT_TRUE (library.withCurrentRoom ([] (FakeRoom& r) {
        r.state = call::ConnectionState::disconnected;
        return true;
    }));
    // The clock still stands at 1000, so this join cannot have waited out the five seconds that
    // follow a failed attempt.
    ASSERT_TRUE (eventually ([&] { return connectCount() == 2 && bridge.voiceState == VoiceBridge::connected; }));
    EXPECT_EQ (library.connects()[1].token, token);
}

TEST_F (RoomTest, RemotePresenceFollowsTheProducer)
{
    connect();
    // Being connected does not count as the producer being there.
    EXPECT_FALSE (bridge.remotePresent);
    library.producerInRoom = true;
    EXPECT_TRUE (eventually ([&] { return bridge.remotePresent.load(); }));
    library.producerInRoom = false;
    EXPECT_TRUE (eventually ([&] { return ! bridge.remotePresent.load(); }));
}

// One way for an attempt to fail: `arrange` brings it about before the first attempt, `mend` ends
// it before the third. The name becomes part of the test's name, so it must be unique and hold
// only letters and digits.
struct Failure
{
    const char* name;
    std::function<void (FakeCallLibrary&)> arrange;
    std::function<void (FakeCallLibrary&)> mend;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Failure; without it a failing case would be printed as raw bytes.
void PrintTo (const Failure& f, std::ostream* os) { *os << f.name; }

class RoomFailure : public RoomTest, public testing::WithParamInterface<Failure> {};

// Each way of failing leaves the room failed, with no room kept, and tries again every 5 s on the
// attempt's own clock; once the cause is gone the next attempt joins.
TEST_P (RoomFailure, FailsAndTriesAgainEveryFiveSeconds)
{
    GetParam().arrange (library);
    room->setTarget (url, token);
    // Attempts that throw or fail at publishing are counted as well, so the count marks the
    // attempt and the state its outcome.
    ASSERT_TRUE (eventually ([&] { return connectCount() == 1 && bridge.voiceState == VoiceBridge::failed; }));
    EXPECT_FALSE (library.withCurrentRoom ([] (FakeRoom&) { return true; })) << "the failed room is gone";
    EXPECT_TRUE (library.everyRoomClearedItsCallbacksBeforeGoing());

    // The attempt at 1000 makes the next one due at 6000; this is 4999 ms after it.
    clock.set (5999.0);
    ASSERT_TRUE (clock.waitRounds (20));
    EXPECT_EQ (connectCount(), 1u) << "not before 5000 ms";

    clock.set (6000.0);
    ASSERT_TRUE (eventually ([&] { return connectCount() == 2 && bridge.voiceState == VoiceBridge::failed; }));
    // The second attempt was at 6000, so the third is due at 11000.
    clock.set (10999.0);
    ASSERT_TRUE (clock.waitRounds (20));
    EXPECT_EQ (connectCount(), 2u) << "the next try is 5000 ms after the last one";

    // Mended before the clock moves, as the attempt may start as soon as the time is reached.
    GetParam().mend (library);
    clock.set (11000.0);
    EXPECT_TRUE (eventually ([&] { return connectCount() == 3 && bridge.voiceState == VoiceBridge::connected; }));
}

// Two refusals are queued for the first two attempts and used up by them, so that case needs no
// mending. The throwing cases last until their flag is cleared.
INSTANTIATE_TEST_SUITE_P (
    Ways, RoomFailure,
    testing::Values (
        Failure { "ConnectRefused", [] (FakeCallLibrary& l) { l.queueConnectResults ({ false, false }); },
                  [] (FakeCallLibrary&) {} },
        Failure { "ConnectThrows", [] (FakeCallLibrary& l) { l.connectThrows = true; },
                  [] (FakeCallLibrary& l) { l.connectThrows = false; } },
        Failure { "PublishingThrows", [] (FakeCallLibrary& l) { l.publishThrows = true; },
                  [] (FakeCallLibrary& l) { l.publishThrows = false; } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (RoomLibrary, StartsOnceForAllRoomsAndStopsWithTheLast)
{
    FakeCallLibrary library;
    VoiceBridge first { "producer" }, second { "producer" };
    auto a = std::make_unique<VoiceChat::Room> (first, library);
    auto b = std::make_unique<VoiceChat::Room> (second, library);
    // Both rooms must be running before the first goes; otherwise the library could stop with the
    // first and start again for the second.
    ASSERT_TRUE (eventually ([&] { return library.initializeCount() == 1 && library.processingsBuilt().size() == 2; }));
    a.reset();
    EXPECT_EQ (library.shutdownCount(), 0);
    b.reset();
    EXPECT_EQ (library.initializeCount(), 1);
    // Read straight after the reset, so the shutdown has to be finished when the last room's
    // destructor returns.
    EXPECT_EQ (library.shutdownCount(), 1);
}

TEST (RoomLibrary, LeavesTheRoomWhenTheRoomGoes)
{
    FakeCallLibrary library;
    VoiceBridge bridge { "producer" };
    {
        VoiceChat::Room room (bridge, library);
        room.setTarget (url, token);
        ASSERT_TRUE (eventually ([&] { return bridge.voiceState == VoiceBridge::connected; }));
    }
    const auto events = library.events();
    // At least three events were logged on joining, so stepping back two from the end is valid.
    EXPECT_EQ (std::vector<std::string> (events.end() - 2, events.end()),
               (std::vector<std::string> { "disconnect", "destroy" }));
    EXPECT_EQ (bridge.voiceState, VoiceBridge::idle);
}
} // namespace
} // namespace ln::test
