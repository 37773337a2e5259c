/*
 * Checks the voice call between the session and the call library, using a fake library that
 * records what it is asked to do. Joining and leaving reach the bridge's state through the
 * library, so those checks wait for it; the microphone, the mute and the screen values are read
 * straight away. The bridge is the shared state: tests set its fields directly, then look at what
 * the call reads, takes or writes there.
 */
#include "session/VoiceCall.h"
#include "tests/voice/FakeCallLibrary.h"

#include <gtest/gtest.h>

namespace ln::test
{
namespace
{
struct VoiceCallTest : testing::Test
{
    // Polls instead of reading once, since the state may change only after join or leave has
    // returned.
    bool reaches (int state) { return eventually ([&] { return bridge.voiceState == state; }); }

    // The call refers to the bridge and the library, so they are built before it and destroyed
    // after it.
    VoiceBridge bridge { "producer" };
    FakeCallLibrary library;
    VoiceCall call { bridge, library };
};

TEST_F (VoiceCallTest, TheProducersRoomIsJoinedAndLeftWithTheSession)
{
    call.join ("wss://voice.example/janus?room=9", "tok_9");
    ASSERT_TRUE (reaches (VoiceBridge::connected));
    // Stops the test unless exactly one connection was made, as the next lines index it.
    ASSERT_EQ (library.connects().size(), 1u);
    EXPECT_EQ (library.connects()[0].url, "wss://voice.example/janus?room=9");
    EXPECT_EQ (library.connects()[0].token, "tok_9");

    call.leave();
    EXPECT_TRUE (reaches (VoiceBridge::idle));
    EXPECT_EQ (library.events().back(), "destroy");
}

struct Microphone
{
    const char* name;
    bool takeOn, muted, micMutedForTake, sent;
};

void PrintTo (const Microphone& m, std::ostream* os) { *os << m.name; }

class MicrophoneToTheCall : public testing::TestWithParam<Microphone> {};

TEST_P (MicrophoneToTheCall, IsSentOnlyWithNoTakeAndNothingMuted)
{
    VoiceBridge bridge { "producer" };
    FakeCallLibrary library;
    VoiceCall call { bridge, library };
    const auto c = GetParam();
    // Starts from the opposite of the expected value, so the check passes only if the flag is
    // really written.
    bridge.sendMicrophone = ! c.sent;
    // The call remembers the mute by itself, while both take flags are handed to it with the tick.
    call.setMuted (c.muted);
    call.tick (c.takeOn, c.micMutedForTake);
    EXPECT_EQ (bridge.sendMicrophone, c.sent);
}

// Each condition closes the microphone on its own, and the last row shows that together they don't
// cancel out.
INSTANTIATE_TEST_SUITE_P (States, MicrophoneToTheCall,
                          testing::Values (Microphone { "Talking", false, false, false, true },
                                           Microphone { "TakeOn", true, false, false, false },
                                           Microphone { "Muted", false, true, false, false },
                                           Microphone { "MicOffForTheTake", false, false, true, false },
                                           Microphone { "All", true, true, true, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (VoiceCallTest, TheScreensReadTheCallFromTheBridge)
{
    bridge.voiceState = VoiceBridge::connected;
    bridge.remotePresent = true;
    call.setMuted (true);
    ViewInputs in;
    call.fillInputs (in);
    EXPECT_EQ (in.voiceState, VoiceBridge::connected);
    EXPECT_TRUE (in.producerInRoom);
    EXPECT_TRUE (in.muted);
    // Left empty instead of zero, so that music not heard yet can't pass for music heard at time
    // 0.
    EXPECT_FALSE (in.lastAudibleMusicMs.has_value()) << "no music heard yet";

    bridge.lastIncomingMusicMs = 4200;
    call.fillInputs (in);
    EXPECT_EQ (in.lastAudibleMusicMs, 4200.0);
}

// The producer's meter falls back slowly; the call's notice shows once a session, for 15 s.
TEST_F (VoiceCallTest, TheMeterAndTheNoticeKeepTheirOwnTime)
{
    ViewState s;
    s.inSession = s.onCall = true;
    s.producerName = "Ana";
    bridge.incomingPeak = 0.8f;
    // Reading the peak also resets it, so the next call sees only what has come in since.
    call.fillView (s, 1000.0);
    EXPECT_FLOAT_EQ (s.producerLevel, 0.8f);
    EXPECT_EQ (bridge.incomingPeak, 0.0f) << "the peak is taken";
    EXPECT_TRUE (s.callNotice.startsWith ("On a call with Ana"));
    call.fillView (s, 2000.0);
    // No new peak has come in, so this call lowers the level by one step: 0.8 * 0.85 = 0.68.
    EXPECT_FLOAT_EQ (s.producerLevel, 0.8f * 0.85f);
    // The notice began at 1000, so this is exactly 15 s later, and it is already gone.
    call.fillView (s, 16000.0);
    EXPECT_TRUE (s.callNotice.isEmpty());

    // Leaving forgets that the notice was shown; otherwise it would stay empty for the next call.
    call.leave();
    call.fillView (s, 17000.0);
    EXPECT_TRUE (s.callNotice.isNotEmpty()) << "a new session's call is announced again";
}
} // namespace
} // namespace ln::test
