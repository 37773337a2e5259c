#pragma once

#include "ui/SongView.h"

#include <memory>
#include <vector>

namespace ln
{

// A fold-out header: a take's passes, or the producer's tracks.
class SongView::Fold : public juce::Button
{
public:
    Fold();
    bool open = false;
    bool current = false;
    juce::String title, subtitle, caption, hint;
    int takeNumber = 0;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    std::shared_ptr<const paper::Faces> faces;
};

// Plays a take's newest pass or one pass back, or stops it.
class SongView::ListenButton : public juce::Button
{
public:
    ListenButton();
    int index = -1;
    bool playing = false;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// The scrolling content under the main mix: a lane per take, the passes of unfolded takes, the tracks.
class SongView::Lanes : public juce::Component
{
public:
    explicit Lanes (SongView& owner);

    void setTracksOpen (bool open);
    bool tracksOpen() const noexcept { return tracksFold.open; }
    // Lays the lanes out for the song view's state and visible height.
    void update (int visibleHeight);
    const std::vector<LaneRow>& rows() const noexcept { return laidOut; }
    int contentHeightWithLaneHeight (int laneHeight) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    Fold tracksFold;
    juce::TextButton folderButton;
    std::vector<std::unique_ptr<Fold>> takeFolds;
    std::vector<std::unique_ptr<ListenButton>> listenButtons;
    std::vector<std::unique_ptr<juce::TextButton>> muteButtons;

private:
    void placeTakeControls();
    void placeTracks (int bottom);
    void placeFolderButton();
    void toggleFold (int takeNumber);
    bool isCurrent (int entryIndex) const;
    juce::String takeTitle (int entryIndex) const;

    void paintHeader (juce::Graphics&) const;
    void paintBarLines (juce::Graphics&, int top, int height) const;
    void paintRow (juce::Graphics&, const LaneRow&) const;
    void paintTracks (juce::Graphics&) const;

    SongView& view;
    std::shared_ptr<const paper::Faces> faces;
    std::vector<int> unfolded;
    std::vector<LaneRow> laidOut;
    int rowsBottom = 0;
};

} // namespace ln
