#pragma once

#include "ui/ViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ln
{
// The whole content of the main window. It holds no session logic: the controller pushes a
// ViewState on every tick and listens to the callbacks below, each raised only when assigned.
class ArtistView : public juce::Component
{
public:
    ArtistView();
    ~ArtistView() override;

    std::function<void (const juce::String& code)> onJoinCode;
    std::function<void()> onAcceptInvite;
    std::function<void()> onDismissInvite;
    std::function<void()> onStopInvites;
    std::function<void()> onRecordTake;
    std::function<void()> onLeave;
    std::function<void()> onAudioSettings;
    std::function<void()> onCancelTimingCheck;
    std::function<void()> onPlay;
    std::function<void()> onPause;
    std::function<void (bool clapAlong)> onStartTimingCheck;
    std::function<void (bool muted)> onSetMuted;
    std::function<void (bool muteAll)> onMuteAll;
    std::function<void (bool mainMixOn)> onMainMix;
    std::function<void (bool on)> onMetronome;
    std::function<void (bool on)> onCountIn;
    std::function<void (bool uncompressed)> onTakeQuality;
    std::function<void (const juce::String& name)> onNameChanged;
    std::function<void (float value)> onHeadphoneLevel;
    std::function<void (float value)> onMetronomeLevel;
    std::function<void (int bar)> onMovePlayhead;
    std::function<void (const TrackInfo& track, bool muted)> onMuteTrack;
    std::function<void (bool shown)> onShowTracks;
    std::function<void (int takeIndex)> onListenBack;
    std::function<void()> onSignIn;
    std::function<void()> onCancelSignIn;
    std::function<void()> onCloudPage;
    std::function<void()> onSignOut;
    std::function<void (bool yes)> onSongChoice;
    std::function<void (const juce::String& name)> onNameSong;
    std::function<void (int songIndex)> onUseSong;
    std::function<void()> onNewSong;
    std::function<void (bool shown)> onTakesSheet;
    std::function<void (const juce::String& takeName)> onPlayCloudTake;
    std::function<void (const juce::StringArray& takeNames)> onDownloadAll;
    std::function<void (const juce::String& takeName)> onDeleteCloudTake;

    void update (const ViewState& newState);

    // Field contents the controller sets at start.
    void showCode (const juce::String& displayedCode);
    void showName (const juce::String& name);

    void paletteChanged();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void joinOrCancel();

    ViewState state;
    juce::TextEditor codeEditor, nameEditor;
    juce::TextButton joinButton, leaveButton;
    juce::Label statusLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtistView)
};
} // namespace ln
