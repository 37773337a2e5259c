#pragma once

#include "ui/Faces.h"
#include "ui/MainLayout.h"
#include "ui/SongView.h"
#include "ui/TransportButton.h"
#include "ui/ViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace ln
{
class ArtistView;

// The page shown in a session: the status band with record and mute, the headphone and metronome row, the
// transport row, the song view's place and the footer. It covers the whole view, draws under the view's
// header and raises the view's callbacks.
class SessionPage : public juce::Component
{
public:
    SessionPage (ArtistView& view, const ViewState& state);

    // Follows the view's state; lays the page out again when told to.
    void update (bool relayout);

    juce::Rectangle<int> songViewBounds() const;
    void setTracksOpen (bool open) { songView.setTracksOpen (open); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void setUpButtons();
    void setUpSliders();
    void setUpSongView();
    std::vector<juce::Component*> controls();

    void playOrPause();
    void metronomeClicked();
    void showPlayState();
    void showSwitches();
    void styleBandButtons();

    void drawBand (juce::Graphics&, const layout::SessionDrawing&) const;
    std::vector<layout::VoiceMeter> drawVoiceMeters (juce::Graphics&) const;
    void drawControlRow (juce::Graphics&, const layout::SessionDrawing&) const;
    void drawTransportRow (juce::Graphics&, const layout::SessionDrawing&) const;
    void drawFooter (juce::Graphics&, const layout::SessionDrawing&) const;

    ArtistView& view;
    const ViewState& state;
    std::shared_ptr<const paper::Faces> faces;

    juce::TextButton leaveButton, muteButton, recordButton, muteAllButton, metronomeButton;
    TransportButton playButton;
    juce::TextButton sessionTimingButton, sessionAudioButton;
    juce::ToggleButton countInBox;
    juce::Slider headphoneSlider, metronomeSlider;
    SongView songView;

    bool playShown = false;
    bool takeWasOn = false;
    bool draggingMetronomeLevel = false;

    JUCE_DECLARE_NON_COPYABLE (SessionPage)
};
} // namespace ln
