#pragma once

#include "ui/Faces.h"
#include "ui/ViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ln
{

// The card that asks which song folder a session's takes go in: the song recorded to before, or a
// new song and its name. The controller asks through the view state; the answer comes back later,
// after the click, and only while the sheet still exists.
class SongSheet : public juce::Component
{
public:
    SongSheet();

    std::function<void (bool addToIt)> onSongChoice;
    std::function<void (const juce::String& name)> onNameSong;

    void update (const ViewState& newState);
    SongSheetMode shownMode() const noexcept { return mode; }
    juce::String title() const;
    juce::String body() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    juce::TextButton primaryButton, secondaryButton;
    juce::TextEditor nameEditor;

private:
    void showMode (SongSheetMode newMode);
    void takeKeyboard();
    void answer (std::function<void (SongSheet&)> action);
    void primaryClicked();
    void secondaryClicked();
    juce::Rectangle<int> card() const;

    std::shared_ptr<const paper::Faces> faces;
    ViewState state;
    SongSheetMode mode = SongSheetMode::closed;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SongSheet)
};

} // namespace ln
