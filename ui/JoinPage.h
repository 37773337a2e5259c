#pragma once

#include "ui/Faces.h"
#include "ui/MainLayout.h"
#include "ui/ViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace ln
{
class ArtistView;

// The page shown outside a session: the name and the code to join with, a pending invite, the audio
// set-up and the account. It covers the whole view, draws under the view's header and raises the view's
// callbacks.
class JoinPage : public juce::Component
{
public:
    JoinPage (ArtistView& view, const ViewState& state);

    // Follows the view's state; lays out again when told to or when a text that may wrap changed its lines.
    void update (bool relayout);

    void showCode (const juce::String& displayedCode);
    void showName (const juce::String& name);
    void paletteChanged();
    void showTakeQualityMenu();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void setUpEditors();
    void showPlaceholders();
    void setUpButtons();
    std::vector<juce::Component*> controls();

    void joinOrCancel();
    void accountAction();
    bool inviteShown() const;

    layout::JoinWidths joinWidths();
    bool widthClassesChanged();
    std::vector<juce::Component*> shownControls();

    void drawLeftColumn (juce::Graphics&, const layout::JoinDrawing&) const;
    void drawInviteOrNotice (juce::Graphics&, const layout::JoinDrawing&) const;
    void drawRightColumn (juce::Graphics&, const layout::JoinDrawing&) const;

    ArtistView& view;
    const ViewState& state;
    std::shared_ptr<const paper::Faces> faces;

    juce::TextEditor codeEditor, nameEditor;
    juce::TextButton inviteJoinButton, notNowButton, stopInvitesButton, joinButton, checkTimingButton, audioButton,
        qualityButton, accountButton, signOutButton;

    int accountClass = 0, warningClass = 0;

    JUCE_DECLARE_NON_COPYABLE (JoinPage)
};
} // namespace ln
