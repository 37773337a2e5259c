#pragma once

#include "ui/JoinPage.h"
#include "ui/LatencySheet.h"
#include "ui/LookAndFeel.h"
#include "ui/MainLayout.h"
#include "ui/SessionPage.h"
#include "ui/SongSheet.h"
#include "ui/TakesSheet.h"
#include "ui/ViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace juce
{
class AudioDeviceManager;
}

namespace ln
{
// The whole content of the main window: the join page or the session page under one header. It holds no
// session logic: the controller pushes a ViewState on every tick, which the view hands down to its pages, and
// listens to the callbacks below, each raised only when assigned.
class ArtistView : public juce::Component, public juce::TooltipClient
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

    // Recolours everything after a dark-mode switch.
    void paletteChanged();

    // The audio device window, for the controller to open on onAudioSettings.
    void showAudioSettings (juce::AudioDeviceManager& devices);

    // The song view's tracks fold as the controller stored it.
    void showTracksOpen (bool open) { sessionPage.setTracksOpen (open); }

    void showTakeQualityMenu();
    void showSongMenu();
    void showTakesSheet (bool shown);
    // Opens the timing check at its first step, holding the earcup to the mic.
    void openLatencySheet();
    bool isTakesSheetShown() const { return takesSheetShown; }
    TakesSheet& cloudTakesSheet() noexcept { return takesSheet; }

    juce::String getTooltip() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The song view's place on the session page.
    juce::Rectangle<int> songViewBounds() const;

    // The header as it is drawn now, for the title and the call pill.
    layout::Header headerLayout() const;

    static constexpr int headerHeight = layout::headerHeight;

private:
    float wordmarkEnd() const;
    juce::Font pillFont() const;
    void drawCallPill (juce::Graphics&, const layout::Header&) const;
    void updateLatencySheet (bool wasMeasuring);

    std::shared_ptr<const paper::Faces> faces;
    paper::LookAndFeel look;
    ViewState state;
    JoinPage joinPage { *this, state };
    SessionPage sessionPage { *this, state };
    TakesSheet takesSheet;
    LatencySheet latencySheet;
    SongSheet songSheet;
    juce::TooltipWindow tooltipWindow { this, 400 };

    bool takesSheetShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtistView)
};
} // namespace ln
