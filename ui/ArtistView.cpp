#include "ui/ArtistView.h"

#include "ui/Palette.h"

namespace ln
{
namespace
{
    constexpr int firstWidth = 784, firstHeight = 560;

    template <typename... Args, typename Callback>
    void raise (const Callback& callback, Args&&... args)
    {
        if (callback)
            callback (std::forward<Args> (args)...);
    }
} // namespace

ArtistView::ArtistView()
{
    codeEditor.setTextToShowWhenEmpty ("XXXX-XXXX", paper::palette().inkFaint);
    codeEditor.onReturnKey = [this] {
        if (! state.connecting)
            joinButton.triggerClick();
    };
    nameEditor.setTextToShowWhenEmpty ("Your name", paper::palette().inkFaint);
    nameEditor.setInputRestrictions (40);
    nameEditor.setTitle ("Your name");
    nameEditor.onTextChange = [this] { raise (onNameChanged, nameEditor.getText()); };
    nameEditor.onReturnKey = [this] { codeEditor.grabKeyboardFocus(); };

    joinButton.setButtonText ("Join");
    joinButton.onClick = [this] { joinOrCancel(); };
    leaveButton.setButtonText ("Leave");
    leaveButton.onClick = [this] { raise (onLeave); };

    for (auto* child : std::initializer_list<juce::Component*> { &codeEditor, &nameEditor, &joinButton, &leaveButton, &statusLine })
        addAndMakeVisible (child);
    setSize (firstWidth, firstHeight);
}

ArtistView::~ArtistView() = default;

void ArtistView::joinOrCancel()
{
    if (state.connecting)
        raise (onLeave);
    else
        raise (onJoinCode, codeEditor.getText());
}

void ArtistView::update (const ViewState& newState)
{
    const bool relayout = newState.inSession != state.inSession || newState.connecting != state.connecting;
    state = newState;
    joinButton.setButtonText (state.connecting ? "Cancel" : "Join");
    const auto status = state.notice.isNotEmpty() ? state.notice
                        : state.inSession        ? juce::String ("In session")
                        : state.connecting       ? juce::String ("Joining\u2026")
                                                 : juce::String();
    statusLine.setText (status, juce::dontSendNotification);
    if (relayout)
        resized();
}

void ArtistView::showCode (const juce::String& displayedCode) { codeEditor.setText (displayedCode, false); }

void ArtistView::showName (const juce::String& name) { nameEditor.setText (name, false); }

void ArtistView::paletteChanged()
{
    codeEditor.setTextToShowWhenEmpty ("XXXX-XXXX", paper::palette().inkFaint);
    nameEditor.setTextToShowWhenEmpty ("Your name", paper::palette().inkFaint);
    repaint();
}

void ArtistView::paint (juce::Graphics& g) { g.fillAll (paper::palette().paper); }

void ArtistView::resized()
{
    auto area = getLocalBounds().reduced (32);
    nameEditor.setBounds (area.removeFromTop (32).withWidth (320));
    area.removeFromTop (16);
    auto codeRow = area.removeFromTop (36);
    codeEditor.setBounds (codeRow.removeFromLeft (240));
    codeRow.removeFromLeft (12);
    joinButton.setBounds (codeRow.removeFromLeft (96));
    codeRow.removeFromLeft (12);
    leaveButton.setBounds (codeRow.removeFromLeft (96));
    leaveButton.setVisible (state.inSession);
    area.removeFromTop (16);
    statusLine.setBounds (area.removeFromTop (24));
}
} // namespace ln
