/*
 * Draws the header and passes state one way and user actions the other. update copies the new
 * ViewState into the member that both pages were given by reference, so it is in place before a
 * page's own update runs; the sheets are handed it by calls. Actions come back through the
 * std::function members, read when the action happens, so the controller may assign them after
 * construction. The header is measured in headerLayout with the same fonts that paint draws with,
 * and the two must stay in step.
 */
#include "ui/ArtistView.h"

#include "ui/PageTools.h"
#include "ui/Palette.h"
#include "ui/StatusTexts.h"
#include "ui/Wordmark.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace ln
{
namespace
{
    using pages::raise;

    constexpr int firstWidth = 784, firstHeight = 560;
    // At most 20 songs are listed, with ids 1 to 20, so 1000 cannot collide with one.
    constexpr int songMenuItems = 20, newSongItem = 1000;

    // The fields whose change needs the page laid out again rather than only repainted. JoinPage
    // sets its account and quality button texts in resized, so accountState and takesUncompressed
    // have to be here for those texts to follow.
    bool changesPage (const ViewState& before, const ViewState& after)
    {
        return before.inSession != after.inSession || before.takeOn != after.takeOn || before.playing != after.playing
               || before.muted != after.muted || before.accountState != after.accountState
               || before.takesUncompressed != after.takesUncompressed || before.cloudSession != after.cloudSession;
    }
} // namespace

ArtistView::ArtistView() : faces (paper::Faces::get()), look (faces)
{
    setLookAndFeel (&look);
    addChildComponent (joinPage);
    addChildComponent (sessionPage);
    addChildComponent (takesSheet);
    takesSheet.onPlayCloudTake = [this] (const juce::String& name) { raise (onPlayCloudTake, name); };
    takesSheet.onDownloadAll = [this] (const juce::StringArray& names) { raise (onDownloadAll, names); };
    takesSheet.onDeleteCloudTake = [this] (const juce::String& name) { raise (onDeleteCloudTake, name); };
    takesSheet.onClose = [this] { showTakesSheet (false); };
    takesSheet.onManage = [this] { raise (onCloudPage); };
    addChildComponent (latencySheet);
    latencySheet.onStart = [this] (bool clapMode) { raise (onStartTimingCheck, clapMode); };
    latencySheet.onStop = [this] { raise (onCancelTimingCheck); };
    addChildComponent (songSheet);
    songSheet.onSongChoice = [this] (bool addToIt) { raise (onSongChoice, addToIt); };
    songSheet.onNameSong = [this] (const juce::String& name) { raise (onNameSong, name); };
    setSize (firstWidth, firstHeight);
}

// The base class outlives the member look, so it has to let go of it before look is destroyed.
ArtistView::~ArtistView() { setLookAndFeel (nullptr); }

// --- Update

void ArtistView::update (const ViewState& newState)
{
    // This and wasMeasuring need the old state, so both are taken before it is overwritten.
    const bool relayout = changesPage (state, newState);
    const bool wasMeasuring = state.timingRunning;
    state = newState;
    updateLatencySheet (wasMeasuring);
    takesSheet.setState (state);
    // Entering a session or no longer being signed in with keepsake closes an open sheet, and
    // showTakesSheet reports that through onTakesSheet.
    if (takesSheetShown && (state.inSession || state.accountState != AccountState::signedInWithKeepsake))
        showTakesSheet (false);
    joinPage.setVisible (! state.inSession);
    sessionPage.setVisible (state.inSession);
    // Only the visible page is updated. When the pages swap, inSession has changed, so the one
    // coming into view gets relayout true.
    if (state.inSession)
        sessionPage.update (relayout);
    else
        joinPage.update (relayout);
    songSheet.update (state);
    repaint();
}

// A measurement has ended when it stops running, or when it failed without ever running (no audio device).
void ArtistView::updateLatencySheet (bool wasMeasuring)
{
    latencySheet.setState (state);
    if (! latencySheet.isVisible())
        return;
    // While a requested run has not begun, wasMeasuring and timingFailed are both false and the
    // sheet stays on listening. When timingRunning goes from true to false without a failure, it
    // moves on to allSet and keeps the clap mode.
    if (latencySheet.currentStep() == LatencySheet::listening && ! state.timingRunning
        && (wasMeasuring || state.timingFailed))
        latencySheet.show (state.timingFailed ? LatencySheet::didntCatchThat : LatencySheet::allSet,
                           latencySheet.isClapMode());
    latencySheet.repaint();
}

void ArtistView::showCode (const juce::String& displayedCode) { joinPage.showCode (displayedCode); }

void ArtistView::showName (const juce::String& name) { joinPage.showName (name); }

void ArtistView::paletteChanged()
{
    look.applyColours();
    joinPage.paletteChanged();
    // Comes after applyColours, because it tells the whole component tree to take up the look as
    // it is now.
    sendLookAndFeelChange();
    repaint();
}

juce::String ArtistView::getTooltip()
{
    return layout::onWordmark (getMouseXYRelative()) ? "Lumenook Artist " + state.version : juce::String();
}

// --- Menus and windows

void ArtistView::showTakesSheet (bool shown)
{
    // A repeated call ends here, so onTakesSheet is raised once per change.
    if (shown == takesSheetShown)
        return;
    takesSheetShown = shown;
    takesSheet.setVisible (shown);
    if (shown)
    {
        takesSheet.toFront (false);
        // JUCE asserts when a component that is not on screen grabs the focus, as when the window
        // is still hidden.
        if (isShowing())
            takesSheet.grabKeyboardFocus();
    }
    raise (onTakesSheet, shown);
}

void ArtistView::openLatencySheet()
{
    latencySheet.show (LatencySheet::intro, false);
    latencySheet.setVisible (true);
    latencySheet.toFront (true);
}

void ArtistView::showTakeQualityMenu() { joinPage.showTakeQualityMenu(); }

void ArtistView::showSongMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addSectionHeader ("Move this session's takes to");
    for (int i = 0; i < juce::jmin (state.songs.size(), songMenuItems); ++i)
    {
        // The song at index 2 gets id 3, and the callback turns it back with 3 - 1. The current
        // song is ticked and can't be chosen.
        const bool current = state.songs[i] == state.songName;
        menu.addItem (i + 1, state.songs[i], ! current, current);
    }
    menu.addSeparator();
    menu.addItem (newSongItem, pages::utf8 ("New song\xe2\x80\xa6"));
    // The song view's folder control sits at the top right of its place.
    const auto anchor = songViewBounds().removeFromTop (28).removeFromRight (200);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (anchor)),
                        [view = SafePointer<ArtistView> (this)] (int chosen) {
                            // The menu answers later, when the view may already be gone; the
                            // SafePointer is null then.
                            if (view == nullptr)
                                return;
                            if (chosen == newSongItem)
                                raise (view->onNewSong);
                            else if (juce::isPositiveAndNotGreaterThan (chosen, songMenuItems))
                                raise (view->onUseSong, chosen - 1);
                        });
}

void ArtistView::showAudioSettings (juce::AudioDeviceManager& devices)
{
    // Up to one input and exactly two outputs, no MIDI lists, channels as stereo pairs and the
    // advanced controls in view. The selector keeps a reference to devices, which must outlive the
    // window.
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (devices, 0, 1, 2, 2, false, false, true, false);
    selector->setSize (520, 420);
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector.release());
    options.dialogTitle = "Mic & speakers";
    options.dialogBackgroundColour = paper::palette().paper;
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

// --- Layout

void ArtistView::resized()
{
    for (auto* page : std::initializer_list<juce::Component*> { &joinPage, &sessionPage })
        page->setBounds (getLocalBounds());
    // Starts below the header, which stays visible, while the other two sheets cover the whole
    // view.
    takesSheet.setBounds (getLocalBounds().withTrimmedTop (headerHeight));
    latencySheet.setBounds (getLocalBounds());
    songSheet.setBounds (getLocalBounds());
}

juce::Rectangle<int> ArtistView::songViewBounds() const { return sessionPage.songViewBounds(); }

// --- Header

float ArtistView::wordmarkEnd() const
{
    const auto area = layout::wordmarkArea();
    return area.getX() + paper::wordmarkWidth (area.getHeight());
}

layout::Header ArtistView::headerLayout() const
{
    const auto end = wordmarkEnd();
    const auto limit =
        layout::titleLimit (getWidth(), state.inSession, end, faces->labelWidth (status::connectionLine (state)));
    const auto titleFont = faces->sans (14.0f, 0);
    const auto pill = status::callPill (state);
    // Measured in upper case because drawCallPill draws it so; an empty pill takes no width.
    const auto pillWidth = pill.isEmpty() ? 0 : pages::widthOf (pillFont(), pill.toUpperCase());
    return layout::header (end, limit, titleFont.getStringWidthFloat (status::headerTitle (state)),
                           titleFont.getStringWidthFloat ("Artist"), pillWidth);
}

juce::Font ArtistView::pillFont() const { return faces->mono (10.0f, 2).withExtraKerningFactor (0.06f); }

void ArtistView::paint (juce::Graphics& g)
{
    const auto& p = paper::palette();
    // JoinPage fills no background of its own, so this is what lies behind it.
    g.fillAll (p.paper);
    paper::drawWordmark (g, layout::wordmarkArea(), p.ink, true);
    const auto header = headerLayout();
    if (header.titleShown())
    {
        g.setColour (p.inkSoft);
        g.setFont (faces->sans (14.0f, 0));
        g.drawText (status::headerTitle (state), header.title(), juce::Justification::centredLeft, true);
    }
    drawCallPill (g, header);
    g.setColour (p.ink);
    g.fillRect (layout::headerRule (getWidth()));
}

void ArtistView::drawCallPill (juce::Graphics& g, const layout::Header& header) const
{
    const auto text = status::callPill (state);
    if (text.isEmpty())
        return;
    const auto& p = paper::palette();
    // Being heard gives a filled pill, otherwise only an outline. Half the height as corner radius
    // makes the ends fully round.
    if (state.theyHearYou)
    {
        g.setColour (p.signal);
        g.fillRoundedRectangle (header.pill(), header.pill().getHeight() / 2.0f);
    }
    else
    {
        g.setColour (p.ink);
        g.drawRoundedRectangle (header.pillOutline(), header.pillOutline().getHeight() / 2.0f, 1.0f);
    }
    g.setColour (state.theyHearYou ? p.pitch : p.signal);
    g.fillEllipse (header.pillDot());
    g.setColour (state.theyHearYou ? p.pitch : p.ink);
    g.setFont (pillFont());
    g.drawText (text.toUpperCase(), header.pillText(), juce::Justification::centredLeft, false);
}
} // namespace ln
