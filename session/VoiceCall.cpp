/*
 * Joins the voice bridge to the view: mute and take state decide whether the microphone is sent,
 * and what the bridge reports goes out as view inputs, a meter and a notice.
 */
#include "session/VoiceCall.h"

namespace ln
{
VoiceCall::VoiceCall (VoiceBridge& voiceBridge, call::CallLibrary& library) : bridge (voiceBridge), room (voiceBridge, library) {}

void VoiceCall::join (const juce::String& url, const juce::String& token)
{
    room.setTarget (url.toStdString(), token.toStdString());
}

void VoiceCall::leave()
{
    room.setTarget ({}, {});
    notice.newSession();
}

void VoiceCall::tick (bool takeArmedOrRecording, bool micMutedForTake)
{
    bridge.sendMicrophone = ! (takeArmedOrRecording || artistMuted || micMutedForTake);
}

void VoiceCall::fillInputs (ViewInputs& in) const
{
    in.voiceState = bridge.voiceState;
    in.producerInRoom = bridge.remotePresent;
    in.muted = artistMuted;
    // A negative time leaves the optional as the caller passed it; 0 counts as a real time.
    if (const auto music = bridge.lastIncomingMusicMs.load(); music >= 0)
        in.lastAudibleMusicMs = (double) music;
}

void VoiceCall::fillView (ViewState& s, double nowMs)
{
    // Reading and zeroing the peak in one step loses no value stored in between.
    s.producerLevel = producerMeter.tick (bridge.incomingPeak.exchange (0.0f));
    // Reads onCall and producerName, so both must already be set in the state.
    s.callNotice = notice.tick (s.onCall, s.producerName, nowMs);
}
} // namespace ln
