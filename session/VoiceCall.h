#pragma once

#include "engine/VoiceBridge.h"
#include "session/ViewStateBuilder.h"
#include "ui/ViewValues.h"
#include "voice/VoiceChat.h"

#include <juce_core/juce_core.h>

namespace ln
{
// The controller's side of the voice call with the producer: the room the producer's side named, the
// artist's mute, whether the microphone goes to the call, and what the screens show of the call.
class VoiceCall
{
public:
    VoiceCall (VoiceBridge& bridge, call::CallLibrary& library);

    // The room and access token from the producer's side.
    void join (const juce::String& url, const juce::String& token);
    // No call wanted: the session ended or became a cloud session. The next session's call gets its notice again.
    void leave();

    void setMuted (bool muted) { artistMuted = muted; }
    bool isMuted() const { return artistMuted; }

    // Every tick. The artist is heard only while no take is armed or recording, and while neither the
    // artist nor the take's microphone switch is muted.
    void tick (bool takeArmedOrRecording, bool micMutedForTake);

    void fillInputs (ViewInputs& in) const;
    // The meter and the notice, which keep their own time; after the rest of the state is built.
    void fillView (ViewState& s, double nowMs);

private:
    VoiceBridge& bridge;
    VoiceChat::Room room;
    bool artistMuted = false;
    values::MeterLevel producerMeter;
    values::CallNotice notice;
};
} // namespace ln
