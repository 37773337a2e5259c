/*
 * Asks one of two questions on a card over a dimmed background and reports the answer through a
 * callback. update compares the mode asked for with the one shown, and a change goes through
 * showMode, which sets the texts, the visibility, the layout and the keyboard focus. Clicks,
 * Return and Escape end up in the same two button handlers, which pick the callback from the mode.
 * The card's height, title and body depend on the mode as well, so it has to be set before
 * anything is laid out or drawn.
 */
#include "ui/SongSheet.h"

#include "ui/LookAndFeel.h"
#include "ui/Palette.h"

namespace ln
{

namespace
{
    constexpr int cardWidth = 520;
    constexpr int longestName = 60;

    // Every other mode, closed included, counts as the question about adding to an earlier song.
    bool naming (SongSheetMode mode) { return mode == SongSheetMode::askingForName; }

    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
}

SongSheet::SongSheet() : faces (paper::Faces::get())
{
    paper::setVariant (primaryButton, paper::ButtonVariant::solid);
    paper::setVariant (secondaryButton, paper::ButtonVariant::plain);
    primaryButton.onClick = [this] { primaryClicked(); };
    secondaryButton.onClick = [this] { secondaryClicked(); };

    nameEditor.setFont (faces->sans (16.0f, 0));
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setIndents (0, 6);
    nameEditor.setInputRestrictions (longestName);
    nameEditor.setTitle ("Song name");
    // The editor handles Return and Escape itself while it has the focus, so they are passed on
    // here; keyPressed covers the question without an editor.
    nameEditor.onReturnKey = [this] { primaryButton.triggerClick(); };
    nameEditor.onEscapeKey = [this] { secondaryButton.triggerClick(); };

    for (auto* child : std::initializer_list<juce::Component*> { &primaryButton, &secondaryButton, &nameEditor })
        addChildComponent (child);
    // Needed when the editor is hidden: the sheet then takes the focus itself, so that keyPressed
    // gets the keys.
    setWantsKeyboardFocus (true);
}

void SongSheet::update (const ViewState& newState)
{
    // Stored before showMode runs, which reads the suggested name from it.
    state = newState;
    const auto asked = state.inSession ? state.songSheetMode : SongSheetMode::closed;
    // Only a change of mode goes further. Running showMode on each update would put the suggested
    // name back over what the user is typing.
    if (asked != mode)
        showMode (asked);
    if (! isVisible())
        return;
    // Asked before the window was on screen, the sheet had no keyboard to take: it takes it once it can.
    if (isShowing() && ! hasKeyboardFocus (true))
        takeKeyboard();
    repaint();
}

// Selects the suggested name so that typing replaces it. update calls this only when neither the
// sheet nor a child has the focus; otherwise each update would select the text again, and the next
// key would wipe it.
void SongSheet::takeKeyboard()
{
    if (naming (mode))
    {
        nameEditor.grabKeyboardFocus();
        nameEditor.selectAll();
    }
    else
    {
        grabKeyboardFocus();
    }
}

void SongSheet::showMode (SongSheetMode newMode)
{
    mode = newMode;
    primaryButton.setButtonText (naming (mode) ? "Save song" : "Yes, add to it");
    secondaryButton.setButtonText (naming (mode) ? "Skip" : "New song");
    primaryButton.setVisible (true);
    secondaryButton.setVisible (true);
    nameEditor.setVisible (naming (mode));
    nameEditor.setTextToShowWhenEmpty ("Untitled", paper::palette().inkFaint);
    if (naming (mode))
        nameEditor.setText (state.suggestedSongName, false);
    setVisible (mode != SongSheetMode::closed);
    // The sheet's own size hasn't changed, so JUCE won't call this, yet the card's height differs
    // between the modes.
    resized();
    if (! isVisible())
        return;
    toFront (false);
    if (isShowing())
        takeKeyboard();
}

// The action gets the sheet as an argument, so the lambdas passed in needn't capture this and
// can't outlive it by mistake. Nothing runs if the sheet is gone by then.
void SongSheet::answer (std::function<void (SongSheet&)> action)
{
    juce::MessageManager::callAsync ([sheet = juce::WeakReference<SongSheet> (this), action = std::move (action)]
    {
        if (sheet != nullptr)
            action (*sheet);
    });
}

void SongSheet::primaryClicked()
{
    // The name is copied at the click, so later changes to the editor don't affect the answer.
    if (naming (mode))
        return answer ([name = nameEditor.getText()] (SongSheet& s) { if (s.onNameSong) s.onNameSong (name); });
    answer ([] (SongSheet& s) { if (s.onSongChoice) s.onSongChoice (true); });
}

void SongSheet::secondaryClicked()
{
    // Skipping is reported as an empty name.
    if (naming (mode))
        return answer ([] (SongSheet& s) { if (s.onNameSong) s.onNameSong ({}); });
    answer ([] (SongSheet& s) { if (s.onSongChoice) s.onSongChoice (false); });
}

// Escape gives an answer rather than just closing the card: it stands for Skip when naming and for
// New song otherwise. Returning true stops the key from going on to the parent.
bool SongSheet::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        return secondaryButton.triggerClick(), true;
    if (key == juce::KeyPress::returnKey)
        return primaryButton.triggerClick(), true;
    return false;
}

juce::Rectangle<int> SongSheet::card() const
{
    const auto centre = getLocalBounds().getCentre();
    // Centres the card in both modes. In a sheet 600 high it runs from 152 to 448 when naming and
    // from 180 to 420 otherwise.
    const auto top = centre.y - (naming (mode) ? 28 : 0) - 120;
    return { centre.x - cardWidth / 2, top, cardWidth, naming (mode) ? 296 : 240 };
}

void SongSheet::resized()
{
    const auto c = card();
    const auto centreX = getLocalBounds().getCentreX();
    const auto y = c.getBottom() - 60;
    // The right edge is 236 from the centre, 24 inside the card's 260, matching the 24 left below
    // the buttons.
    primaryButton.setBounds (centreX + 104, y, 132, 36);
    secondaryButton.setBounds (primaryButton.getX() - 124, y, 112, 36);
    nameEditor.setBounds (centreX - 228, c.getY() + 150, 456, 38);
}

juce::String SongSheet::title() const
{
    return naming (mode) ? juce::String ("Name this song") : "Add to " + state.songSheetText + "?";
}

juce::String SongSheet::body() const
{
    const juce::String word = state.cloudSession ? "beat" : "project";
    if (naming (mode))
        return utf8 ("Takes from this session go in a folder with this name, in Music \xe2\x80\xba Lumenook \xe2\x80\xba My Takes. ")
               + "Next time you record to this " + word + ", you can add to it.";
    return "You've recorded to this " + word + " before. "
           + "Your takes from this session go in the same folder, with the earlier ones.";
}

void SongSheet::paint (juce::Graphics& g)
{
    const auto& colours = paper::palette();
    g.fillAll (juce::Colours::black.withAlpha (paper::isDark() ? 0.6f : 0.4f));
    const auto c = card();
    g.setColour (colours.paper);
    g.fillRect (c);
    g.setColour (colours.ink);
    g.drawRect (c, 1);

    const auto x = c.getX() + 32, t = c.getY();
    g.setColour (colours.inkSoft);
    faces->drawLabel (g, naming (mode) ? "New song" : "Song", { x, t + 24, 456, 16 }, juce::Justification::centredLeft);

    g.setColour (colours.ink);
    g.setFont (faces->script (30.0f));
    // Kept to one line: a long song name is squeezed to 85 percent of its width at most, then cut
    // short.
    g.drawFittedText (title(), { x, t + 44, 456, 44 }, juce::Justification::centredLeft, 1, 0.85f);

    g.setColour (colours.inkSoft);
    g.setFont (faces->sans (13.0f, 0));
    g.drawFittedText (body(), { x, t + 94, 456, 40 }, juce::Justification::topLeft, 2, 1.0f);

    g.setColour (colours.rule);
    // Sits 24 above the buttons in both modes, 212 against 236 and 156 against 180, so it must
    // move if the card's heights change.
    g.fillRect (x, t + (naming (mode) ? 212 : 156), 456, 1);
}

} // namespace ln
