// The statistics the controller sends the relay: when they are due, and each value from its source.

#include "session/StatsSteps.h"

#include "app/AppInfo.h"
#include "tests/app/TestSupport.h"
#include "tests/support/OpusBeatSource.h"
#include "tests/transport/UdpTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace lntest;

TEST (StatsSteps, statisticsComeEvery200thTickWithoutACutOut)
{
    // Runs a fresh schedule for 600 ticks and returns the ticks at which it was due. 0 means no
    // cut-out, as the ticks start at 1.
    const auto dueTicks = [] (int cutOutAtTick) {
        ln::StatsSchedule schedule;
        std::vector<int> due;
        for (int tick = 1, cutOuts = 0; tick <= 600; ++tick)
        {
            // The schedule gets the running total, not an event, so it has to notice the change by
            // itself.
            cutOuts += tick == cutOutAtTick ? 1 : 0;
            if (schedule.tick (cutOuts))
                due.push_back (tick);
        }
        return due;
    };
    EXPECT_EQ (dueTicks (0), (std::vector<int> { 200, 400, 600 }));
    // The cut-out moves the first message from tick 200 to 201, and the next counts from there:
    // 201 + 200 = 401. The one after that, 601, lies past the loop.
    EXPECT_EQ (dueTicks (100), (std::vector<int> { 201, 401 }));
}

// Every object the statistics read, built as the controller builds them, with a UDP link on
// 127.0.0.1 whose clock stands still unless the test moves it. The beat intake fills a buffer of
// its own, so that the beat buffer's figures can only come from the engine's.
struct StatsRig : testing::Test
{
    // Needs the relay peer's port, so the peer is declared as a member and is there before this
    // runs.
    void SetUp() override { receiver.start ("127.0.0.1", relay.port(), blockOf (relayId)); }

    // The message as the relay would get it, its keys and values.
    std::map<std::string, juce::var> message() const
    {
        std::map<std::string, juce::var> values;
        // Held by value, which keeps the parsed object alive while its properties are read.
        const auto stats = juce::JSON::parse (ln::statsMessage (ln::gatherStats (sources)))["stats"];
        for (const auto& property : stats.getDynamicObject()->getProperties())
            values[property.name.toString().toStdString()] = property.value;
        return values;
    }

    // The number runs on from one call to the next, so no two pieces queued in a test share one.
    void queuePieces (int count)
    {
        for (int i = 0; i < count; ++i)
            pieces.queuePiece (juce::MemoryBlock (100), 1, queued++);
    }

    // Live and welcomed go together here. With true, waiting pieces are sent; with false, they are
    // given up and count as lost.
    void sendPieces (bool live)
    {
        ln::PieceQueue::Conditions conditions;
        conditions.live = conditions.welcomed = live;
        pieces.sendPieces (conditions);
    }

    // The order from here on matters: each object is built from ones above it and destroyed before
    // them. The folder comes first because the settings file lies in it.
    TempFolder temp;
    ln::SettingsStore settings { settingsFileIn (temp) };
    juce::AudioDeviceManager deviceManager;
    juce::String audioNotice;
    ln::AudioDevices devices { deviceManager, settings, audioNotice };
    ln::VoiceBridge voice { "producer" };
    Engine engine { voice };
    ln::BeatBuffer intakeBuffer;
    ln::BeatIntake beat { intakeBuffer, engine.deviceRate };
    // The receiver takes its time from this clock, so a round trip is exactly the difference a
    // test writes into a packet.
    TestClock clock;
    TestPeer relay, producer;
    ln::BeatUdpReceiver receiver { clock.function() };
    ln::PieceQueue pieces;
    int64_t queued = 0;
    // Refers to the objects above, so a change made to one of them shows in the next message
    // without building this again.
    const ln::StatsSources sources { beat, receiver, engine, pieces, settings, devices, voice };
};

TEST_F (StatsRig, eachValueComesFromItsSource)
{
    // Sending succeeds and nothing is ever in flight, so a piece stays in the queue only by the
    // queue's own rule.
    pieces.send = [] (const juce::MemoryBlock&) { return true; };
    pieces.messagesInFlight = [] { return 0; };
    const auto port = receiver.boundPort();
    const auto now = [this] { return clock.now(); };

    struct Change
    {
        const char* what;
        std::function<void()> make;
        std::map<std::string, juce::var> keys;   // the keys it changes, with their new values
    };
    // The steps build on one another and can't be reordered freely. The rate of 44.1 kHz has to be
    // set before the buffered beat and the latency are turned into milliseconds, and the lost
    // pieces have to leave the queue before the nine are counted.
    const Change changes[] = {
        { "a beat stream starts over UDP",
          [&] {
              // 2880 samples, 60 ms at 48 kHz. They land in the intake's own buffer, so the path
              // changes and the engine's buffered time doesn't.
              for (const auto& m : ln::test::opusBeatMessages (ln::test::stereoTone (960 * 3, 441.0), 48000.0, false))
                  beat.receive (m.getData(), m.getSize(), ln::BeatPath::udp, 0.0);
          },
          { { "beatPath", "udp" } } },
        { "the relay answers a hello at once",
          [&] {
              // Stamped with the present time, the packet gives a round trip of 0: the link comes
              // alive while udpRttMs keeps its value. That is why the round trip has a step of its
              // own.
              relay.send (port, timedPacket (2, relayId, now()));
              // The packet arrives some time after it is sent, so the message may only be built
              // once its effect shows. A failed ASSERT leaves just this lambda, and the
              // comparisons below still run.
              ASSERT_TRUE (waitWithoutMessages ([&] { return receiver.isRelayAlive(); }));
          },
          { { "udpAlive", true } } },
        { "a hello reply 40 ms after its hello",
          [&] {
              // The clock stands still, so a stamp 40 ms old gives 40 exactly.
              relay.send (port, timedPacket (2, relayId, now() - 40.0));
              ASSERT_TRUE (waitWithoutMessages ([&] { return receiver.udpRttMs() > 0.0; }));
          },
          { { "udpRttMs", 40 } } },
        { "the producer's computer answers a ping at once",
          [&] {
              // The key comes first, as it is what the producer's packet is sent under.
              receiver.setDirect (blockOf (directKey), {});
              producer.send (port, timedPacket (6, directKey, now()));
              ASSERT_TRUE (waitWithoutMessages ([&] { return receiver.isDirectAlive(); }));
          },
          { { "direct", true } } },
        { "a pong 30 ms after its ping",
          [&] {
              // The same pair of steps as for the relay, with 30 in place of 40, so a mix-up of
              // the two round trips would show.
              producer.send (port, timedPacket (6, directKey, now() - 30.0));
              ASSERT_TRUE (waitWithoutMessages ([&] { return receiver.directRttMs() > 0.0; }));
          },
          { { "directRttMs", 30 } } },
        { "the beat buffer at level 3", [&] { engine.beatBuffer.level = 3; }, { { "level", 3 }, { "delayMs", 2020 } } },
        { "a base delay of 137 ms", [&] { engine.beatBuffer.baseCushion = 0.137; }, { { "smallestCushionMs", 137 } } },
        { "packets received", [&] { receiver.udpReceived = 101; }, { { "udpReceived", 101 } } },
        { "packets lost", [&] { receiver.udpLost = 102; }, { { "udpLost", 102 } } },
        { "packets asked for again", [&] { receiver.udpAskedAgain = 103; }, { { "udpAskedAgain", 103 } } },
        { "gaps", [&] { receiver.udpGaps = 104; }, { { "udpGaps", 104 } } },
        { "duplicates", [&] { receiver.udpDuplicates = 105; }, { { "udpDuplicates", 105 } } },
        { "a gap given up restarts the beat", [&] { beat.restartAfterGap (0.0); }, { { "beatRestarts", 1 } } },
        { "a device at 44.1 kHz", [&] { engine.deviceRate = 44100.0; }, { { "sampleRate", 44100.0 } } },
        { "100 ms of beat in the engine's buffer",
          [&] {
              // 4410 samples at 44100 a second are 0.1 s, so 100 ms. The rate matches the one the
              // device was given in the step before.
              ln::Piece piece;
              piece.sampleRate = 44100.0;
              piece.audio.setSize (2, 4410);
              piece.audio.clear();
              engine.beatBuffer.push (piece, 0.0);
          },
          { { "bufferedMs", 100 } } },
        { "the engine's latency of 882 samples", [&] { engine.latencySamples = 882; }, { { "latencyMs", 20 } } },
        { "underruns", [&] { engine.beatBuffer.underruns = 11; }, { { "underruns", 11 } } },
        { "cut-outs", [&] { engine.beatBuffer.cutOuts = 12; }, { { "cutOuts", 12 } } },
        { "cut-outs at most", [&] { engine.beatBuffer.cutOutsAtMost = 13; }, { { "cutOutsAtMost", 13 } } },
        { "overflows", [&] { engine.beatBuffer.overflows = 14; }, { { "overflows", 14 } } },
        { "a take records", [&] { engine.recording = true; }, { { "recording", true } } },
        { "two pieces lost when the session ended",
          [&] {
              // Two pieces wait when the session is no longer live, and both are lost. They never
              // show as waiting, because no message is built between the two calls.
              queuePieces (2);
              sendPieces (false);
          },
          { { "takePiecesLost", 2 } } },
        { "nine pieces queued", [&] { queuePieces (9); }, { { "takePiecesWaiting", 9 } } },
        { "four of them sent", [&] { sendPieces (true); }, { { "takePiecesSent", 4 }, { "takePiecesWaiting", 5 } } },
        { "takes kept uncompressed", [&] { settings.setTakesUncompressed (true); }, { { "takesUncompressed", true } } },
        { "a timing check stored for the device set-up in use",
          [&] { settings.setLatency (devices.deviceIdentity(), 441); },
          { { "latencyMeasured", true } } },
        { "a timing check stored for another set-up",
          [&] { settings.setLatency ("Other / Other / 48000 / 256", 441); },
          { { "latencyMeasured", false } } },
        { "the voice call failed", [&] { voice.voiceState = ln::VoiceBridge::failed; }, { { "voice", 3 } } },
    };

    // The first message is the starting point. Application and system are checked here once and
    // must then stay the same through all the changes.
    auto before = message();
    EXPECT_EQ (before["app"], juce::var (juce::String ("artist ") + ln::appInfo::version));
    EXPECT_EQ (before["os"], juce::var (juce::SystemStats::getOperatingSystemName()));
    for (const auto& change : changes)
    {
        change.make();
        const auto after = message();
        for (const auto& [key, value] : after)
        {
            // A key the change doesn't name has to keep its earlier value, so a figure read from
            // the wrong source shows up as a second change.
            const auto expected = change.keys.count (key) ? change.keys.at (key) : before[key];
            // Compared as JSON text, which tells a whole number from a fractional one; the sample
            // rate is therefore given as 44100.0.
            EXPECT_EQ (juce::JSON::toString (value), juce::JSON::toString (expected)) << change.what << ": " << key;
        }
        // The loop goes over the new keys and can't see one that has vanished; the count does.
        EXPECT_EQ (after.size(), before.size()) << change.what;
        before = after;
    }
}

TEST_F (StatsRig, withoutAWelcomeNoStatisticsGoOut)
{
    struct Case
    {
        const char* what;
        int welcomedFrom, welcomedUntil;   // ticks, both included
        int cutOutAt;
        std::vector<int> sentAt;
    };
    // The schedule counts whether or not the link is welcomed. A welcome from tick 300 therefore
    // gives 400 and not 500, and a message due at 400 without a welcome is dropped, not sent
    // later.
    const Case cases[] = {
        { "never welcomed", 0, 0, 0, {} },
        { "welcomed throughout", 1, 600, 0, { 200, 400, 600 } },
        { "welcomed from tick 300: the schedule counted on meanwhile", 300, 600, 0, { 400, 600 } },
        { "welcomed until tick 399", 1, 399, 0, { 200 } },
        { "welcomed only at tick 400", 400, 400, 0, { 400 } },
        { "a cut-out at tick 100 in the engine's buffer", 1, 600, 100, { 201, 401 } },
        { "a cut-out, and never welcomed", 0, 0, 100, {} },
    };
    for (const auto& c : cases)
    {
        // The engine is shared by all the cases, so the last one's cut-out has to be taken back.
        // The reporter is made anew and starts its count at zero.
        engine.beatBuffer.cutOuts = 0;
        std::vector<int> sentAt;
        // Declared outside the loop because the callback reads it to note when a message went out.
        int tick = 0;
        ln::StatsReporter reporter { sources, [&] (const juce::String& text) {
                                        EXPECT_TRUE (juce::JSON::parse (text)["stats"].isObject()) << c.what;
                                        sentAt.push_back (tick);
                                    } };
        for (tick = 1; tick <= 600; ++tick)
        {
            // Happens before the reporter's tick, so the cut-out is seen in the same tick. A value
            // of 0 never matches.
            if (tick == c.cutOutAt)
                ++engine.beatBuffer.cutOuts;
            reporter.tick (tick >= c.welcomedFrom && tick <= c.welcomedUntil && c.welcomedFrom > 0);
        }
        EXPECT_EQ (sentAt, c.sentAt) << c.what;
    }
}
} // namespace
