#pragma once

#include "ui/Faces.h"
#include "ui/SongTimeline.h"
#include "ui/ViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ln
{

// A viewport without scroll bars that says when its visible area moves, so that its owner can draw
// its own scroll thumb.
class ScrollView : public juce::Viewport
{
public:
    ScrollView();
    std::function<void()> onVisibleAreaChanged;
    void visibleAreaChanged (const juce::Rectangle<int>&) override;

    // The thumb at the right edge of an owner `ownerWidth` wide, in its coordinates, when the content is
    // taller than what shows.
    void paintThumb (juce::Graphics&, int ownerWidth) const;
};

// The lower half of the session page: the bar-numbered song with its clicks, the producer's main mix, a
// playhead the artist can drag to a bar, and below them one lane per take with its passes, listen
// buttons and the producer's tracks.
class SongView : public juce::Component, private juce::Timer
{
public:
    class Lanes;
    class Fold;
    class ListenButton;

    SongView();
    ~SongView() override;

    std::function<void (bool on)> onMainMix;
    std::function<void (bool open)> onShowTracks;
    std::function<void (int bar)> onMovePlayhead;
    std::function<void (const TrackInfo& track, bool muted)> onMuteTrack;
    std::function<void (int entryIndex)> onListenBack;
    std::function<void()> onSongMenu;

    void setState (const ViewState& newState);
    void setTracksOpen (bool open);
    void scrollLanesToTop();

    const ViewState& viewState() const noexcept { return state; }
    const SongTimeline& timeline() const noexcept { return line; }
    int mainMixHeight() const noexcept;
    bool mainMixOn() const noexcept { return mainMixButton.getToggleState(); }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void timerCallback() override;
    void follow();
    bool mayDrag() const noexcept;
    double markerPpq() const noexcept;
    void dragTo (int x);

    void paintGrid (juce::Graphics&, int m) const;
    void paintLoopAndClicks (juce::Graphics&, int m) const;
    void paintMainMix (juce::Graphics&, int m) const;
    void paintPlayheads (juce::Graphics&) const;
    void paintFlag (juce::Graphics&, float x, const juce::String& text, juce::Colour box, juce::Colour ink) const;

    std::shared_ptr<const paper::Faces> faces;
    ViewState state;
    SongTimeline line { 0, 4, 4, 0.0 };
    bool dragging = false;
    double dragPpq = 0.0;
    double droppedPpq = -1.0;
    int lastDragX = 0;
    juce::TextButton mainMixButton { "ON" };
    std::unique_ptr<Lanes> lanes;
    ScrollView scroll;

    JUCE_DECLARE_NON_COPYABLE (SongView)
};

// One waveform, drawn as 1.6-px bars every 3 px; returns the x of the last bar drawn, or x0 when none.
int drawWave (juce::Graphics&, const SongTimeline&, const PeakMap&, int x0, int x1, float centre, float halfHeight,
              float gain, float floor = 0.0f);

} // namespace ln
