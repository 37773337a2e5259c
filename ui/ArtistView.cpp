#include "ui/ArtistView.h"

#include "ui/Palette.h"
#include "ui/StatusTexts.h"
#include "ui/Wordmark.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

namespace ln
{
namespace
{
    constexpr int firstWidth = 784, firstHeight = 560;
    constexpr int songMenuItems = 20, newSongItem = 1000;
    const juce::Rectangle<float> wordmarkArea (16.0f, 9.0f, 200.0f, 25.0f);

    namespace variant = paper::variant;

    template <typename... Args, typename Callback>
    void raise (const Callback& callback, Args&&... args)
    {
        if (callback)
            callback (std::forward<Args> (args)...);
    }

    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    int widthOf (const juce::Font& font, const juce::String& text)
    {
        return (int) std::ceil (font.getStringWidthFloat (text));
    }

    enum class Band
    {
        idle,
        playing,
        take
    };

    Band bandOf (const ViewState& s) { return s.takeOn ? Band::take : s.playing ? Band::playing : Band::idle; }

    bool changesPage (const ViewState& before, const ViewState& after)
    {
        return before.inSession != after.inSession || before.takeOn != after.takeOn || before.playing != after.playing
               || before.muted != after.muted || before.accountState != after.accountState
               || before.takesUncompressed != after.takesUncompressed || before.cloudSession != after.cloudSession;
    }

    juce::String accountLabel (int accountState)
    {
        switch (accountState)
        {
            case 1: return "Cancel";
            case 2: return utf8 ("Get Keepsake \xe2\x86\x92");
            case 3: return utf8 ("Your takes \xe2\x86\x92");
            default: return "Sign in";
        }
    }

    const auto codePlaceholder = "XXXX-XXXX";
    const auto namePlaceholder = "Your name";
} // namespace

ArtistView::ArtistView() : faces (paper::Faces::get()), look (faces)
{
    setLookAndFeel (&look);
    setUpEditors();
    setUpButtons();
    setUpSliders();
    addChildren();
    setSize (firstWidth, firstHeight);
}

ArtistView::~ArtistView() { setLookAndFeel (nullptr); }

// --- Construction

void ArtistView::setUpEditors()
{
    for (auto* editor : { &codeEditor, &nameEditor })
    {
        editor->setJustification (juce::Justification::centredLeft);
        editor->setIndents (0, 6);
    }
    codeEditor.setFont (faces->mono (19.0f, 1));
    codeEditor.setTitle ("Code from your producer");
    codeEditor.onReturnKey = [this] {
        if (! state.connecting)
            joinOrCancel();
    };
    nameEditor.setFont (faces->sans (16.0f, 0));
    nameEditor.setInputRestrictions (40);
    nameEditor.setTitle ("Your name");
    nameEditor.onTextChange = [this] { raise (onNameChanged, nameEditor.getText()); };
    nameEditor.onReturnKey = [this] { codeEditor.grabKeyboardFocus(); };
    showPlaceholders();
}

void ArtistView::showPlaceholders()
{
    codeEditor.setTextToShowWhenEmpty (codePlaceholder, paper::palette().inkFaint);
    nameEditor.setTextToShowWhenEmpty (namePlaceholder, paper::palette().inkFaint);
}

void ArtistView::setUpButtons()
{
    const auto audioLabel = utf8 ("Mic & speakers \xe2\x86\x92");
    const auto audioSettings = [this] { raise (onAudioSettings); };
    struct Setup
    {
        juce::TextButton& button;
        juce::String label;
        int variant;
        std::function<void()> click;
    };
    const Setup setups[] = {
        { inviteJoinButton, "Join", variant::accent, [this] { raise (onAcceptInvite); } },
        { notNowButton, "Not now", variant::link, [this] { raise (onDismissInvite); } },
        { stopInvitesButton, "Stop invites", variant::link, [this] { raise (onStopInvites); } },
        { joinButton, "Join", variant::solid, [this] { joinOrCancel(); } },
        { checkTimingButton, "Check timing", variant::link, {} },
        { audioButton, audioLabel, variant::link, audioSettings },
        { qualityButton, "Lossless (FLAC)", variant::link, [this] { showTakeQualityMenu(); } },
        { accountButton, accountLabel (0), variant::link, [this] { accountAction(); } },
        { signOutButton, "Sign out", variant::link, [this] { raise (onSignOut); } },
        { leaveButton, "Leave", variant::plain, [this] { raise (onLeave); } },
        { muteButton, "Mute me", variant::onDark, [this] { raise (onSetMuted, ! state.muted); } },
        { recordButton, "Record take", variant::onDark, [this] { raise (onRecordTake); } },
        { muteAllButton, "MUTE ALL", variant::toggle, [this] { raise (onMuteAll, muteAllButton.getToggleState()); } },
        { metronomeButton, "ON", variant::toggle, [this] { metronomeClicked(); } },
        { playButton, "Play", variant::plain, [this] { playOrPause(); } },
        { sessionTimingButton, "Check timing", variant::link, {} },
        { sessionAudioButton, audioLabel, variant::link, audioSettings },
    };
    for (const auto& setup : setups)
    {
        setup.button.setButtonText (setup.label);
        paper::setVariant (setup.button, setup.variant);
        setup.button.onClick = setup.click;
    }
    stopInvitesButton.setTooltip (
        "No more invites from this producer, unless you join one of their sessions with a code again.");
    qualityButton.setTitle ("Takes sent");
    muteAllButton.setClickingTogglesState (true);
    metronomeButton.setClickingTogglesState (true);
    metronomeButton.setToggleState (true, juce::dontSendNotification);
    countInBox.setToggleState (true, juce::dontSendNotification);
    countInBox.setTitle ("Count-in 1 bar");
    countInBox.onClick = [this] { raise (onCountIn, countInBox.getToggleState()); };
}

void ArtistView::setUpSliders()
{
    const std::pair<juce::Slider*, double> sliders[] = { { &headphoneSlider, 0.8 }, { &metronomeSlider, 0.45 } };
    for (const auto& [slider, initial] : sliders)
    {
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->setRange (0.0, 1.0);
        slider->setValue (initial, juce::dontSendNotification);
    }
    headphoneSlider.setTitle ("Headphones");
    metronomeSlider.setTitle ("Metronome");
    headphoneSlider.onValueChange = [this] { raise (onHeadphoneLevel, (float) headphoneSlider.getValue()); };
    metronomeSlider.onValueChange = [this] { raise (onMetronomeLevel, (float) metronomeSlider.getValue()); };
}

std::vector<juce::Component*> ArtistView::controls()
{
    return { &codeEditor,        &nameEditor,      &inviteJoinButton, &notNowButton,    &stopInvitesButton,
             &joinButton,        &checkTimingButton, &audioButton,    &qualityButton,   &accountButton,
             &signOutButton,     &leaveButton,     &muteButton,       &recordButton,    &muteAllButton,
             &metronomeButton,   &playButton,      &sessionTimingButton, &sessionAudioButton, &countInBox,
             &headphoneSlider,   &metronomeSlider };
}

void ArtistView::addChildren()
{
    for (auto* control : controls())
        addChildComponent (control);
}

// --- Actions

void ArtistView::joinOrCancel()
{
    if (state.connecting)
        raise (onLeave);
    else
        raise (onJoinCode, codeEditor.getText());
}

void ArtistView::accountAction()
{
    switch (state.accountState)
    {
        case 0: raise (onSignIn); break;
        case 1: raise (onCancelSignIn); break;
        case 2: raise (onCloudPage); break;
        default:
            if (! state.inSession)
                showTakesSheet (true);
            break;
    }
}

void ArtistView::playOrPause()
{
    if (playShown)
        raise (onPause);
    else
        raise (onPlay);
}

void ArtistView::metronomeClicked()
{
    metronomeButton.setButtonText (metronomeButton.getToggleState() ? "ON" : "OFF");
    raise (onMetronome, metronomeButton.getToggleState());
}

void ArtistView::showTakesSheet (bool shown)
{
    if (shown == takesSheetShown)
        return;
    takesSheetShown = shown;
    raise (onTakesSheet, shown);
}

void ArtistView::showTakeQualityMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addSectionHeader ("Both keep every detail. Uncompressed uses twice the data");
    menu.addItem (1, "Lossless FLAC, 24-bit (about 0.7 Mbps)", true, ! state.takesUncompressed);
    menu.addItem (2, "Uncompressed, 32-bit float (about 1.5 Mbps)", true, state.takesUncompressed);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&qualityButton),
                        [view = SafePointer<ArtistView> (this)] (int chosen) {
                            if (view != nullptr && chosen != 0)
                                raise (view->onTakeQuality, chosen == 2);
                        });
}

void ArtistView::showSongMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addSectionHeader ("Move this session's takes to");
    for (int i = 0; i < juce::jmin (state.songs.size(), songMenuItems); ++i)
    {
        const bool current = state.songs[i] == state.songName;
        menu.addItem (i + 1, state.songs[i], ! current, current);
    }
    menu.addSeparator();
    menu.addItem (newSongItem, utf8 ("New song\xe2\x80\xa6"));
    // The song view's folder control sits at the top right of its place.
    const auto anchor = songViewBounds().removeFromTop (28).removeFromRight (200);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (anchor)),
                        [view = SafePointer<ArtistView> (this)] (int chosen) {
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

// --- Update

void ArtistView::update (const ViewState& newState)
{
    const bool relayout = changesPage (state, newState);
    state = newState;
    if (takesSheetShown && (state.inSession || state.accountState != 3))
        showTakesSheet (false);
    if (relayout || (! state.inSession && widthClassesChanged()))
        resized();
    showInviteButtons();
    showPlayState();
    metronomeButton.setToggleState (state.metronomeOn, juce::dontSendNotification);
    metronomeButton.setButtonText (state.metronomeOn ? "ON" : "OFF");
    joinButton.setButtonText (state.connecting ? "Cancel" : "Join");
    paper::setVariant (joinButton, state.connecting ? variant::plain : variant::solid);
    checkTimingButton.setEnabled (! state.timingRunning);
    sessionTimingButton.setEnabled (! state.timingRunning && ! state.takeOn);
    repaint();
}

bool ArtistView::inviteShown() const { return ! state.inSession && state.inviteFrom.isNotEmpty() && ! state.connecting; }

void ArtistView::showInviteButtons()
{
    for (auto* button : { &inviteJoinButton, &notNowButton, &stopInvitesButton })
        button->setVisible (inviteShown());
}

void ArtistView::showPlayState()
{
    const bool shown = state.waitingForDaw ? state.requestedPlaying : (state.playing || state.countingIn);
    playButton.setEnabled (state.canControlPlayback);
    playButton.setButtonText (shown ? "Pause" : "Play");
    if (shown != playShown)
    {
        playShown = shown;
        playButton.playShown = shown;
        playButton.repaint();
    }
}

void ArtistView::showCode (const juce::String& displayedCode) { codeEditor.setText (displayedCode, false); }

void ArtistView::showName (const juce::String& name) { nameEditor.setText (name, false); }

void ArtistView::paletteChanged()
{
    look.applyColours();
    showPlaceholders();
    for (auto* editor : { &codeEditor, &nameEditor })
        editor->applyColourToAllText (paper::palette().ink);
    sendLookAndFeelChange();
    repaint();
}

juce::String ArtistView::getTooltip()
{
    const auto mouse = getMouseXYRelative();
    return mouse.x < 200 && mouse.y <= 45 ? "Lumenook Artist " + state.version : juce::String();
}

// --- Layout

juce::Rectangle<int> ArtistView::songViewBounds() const { return layout::sessionBounds (getWidth(), getHeight()).songView; }

void ArtistView::resized()
{
    const auto shown = state.inSession ? layOutSessionPage() : layOutJoinPage();
    // Controls that stay shown are never hidden in passing, so a focused editor keeps its focus.
    for (auto* control : controls())
        control->setVisible (std::find (shown.begin(), shown.end(), control) != shown.end());
}

layout::JoinWidths ArtistView::joinWidths (const layout::JoinColumns& columns)
{
    const auto wrapFont = faces->sans (12.0f, 0);
    const auto linkFont = faces->mono (11.0f, 1).withExtraKerningFactor (0.06f);
    layout::JoinWidths w;
    w.warningClass = wrapFont.getStringWidthFloat (status::headphoneWarning (state).text) > (float) columns.rightW ? 294 : 276;
    w.accountClass = wrapFont.getStringWidthFloat (status::accountLine (state).text) > (float) columns.leftW ? 446 : 428;
    w.quality = widthOf (look.getTextButtonFont (qualityButton, 18), qualityButton.getButtonText().toUpperCase());
    w.notNow = widthOf (linkFont, "NOT NOW");
    w.stopInvites = widthOf (linkFont, "STOP INVITES");
    w.account = widthOf (linkFont, accountButton.getButtonText().toUpperCase());
    return w;
}

bool ArtistView::widthClassesChanged()
{
    const auto w = joinWidths (layout::joinColumns (getWidth(), getHeight()));
    return w.warningClass != warningClass || w.accountClass != accountClass;
}

std::vector<juce::Component*> ArtistView::layOutJoinPage()
{
    qualityButton.setButtonText (state.takesUncompressed ? "Uncompressed" : "Lossless (FLAC)");
    accountButton.setButtonText (accountLabel (state.accountState));
    const auto columns = layout::joinColumns (getWidth(), getHeight());
    const auto w = joinWidths (columns);
    warningClass = w.warningClass;
    accountClass = w.accountClass;
    const auto b = layout::joinBounds (columns, w);
    const std::pair<juce::Component*, juce::Rectangle<int>> placed[] = {
        { &nameEditor, b.name },         { &codeEditor, b.code },       { &joinButton, b.join },
        { &checkTimingButton, b.checkTiming }, { &audioButton, b.audio }, { &qualityButton, b.quality },
        { &inviteJoinButton, b.inviteJoin }, { &notNowButton, b.notNow }, { &stopInvitesButton, b.stopInvites },
        { &accountButton, b.account },   { &signOutButton, b.signOut },
    };
    for (const auto& [control, bounds] : placed)
        control->setBounds (bounds);

    std::vector<juce::Component*> shown { &nameEditor,  &codeEditor,    &joinButton,   &checkTimingButton,
                                          &audioButton, &accountButton, &qualityButton };
    if (state.accountState >= 2)
        shown.push_back (&signOutButton);
    if (inviteShown())
        shown.insert (shown.end(), { &inviteJoinButton, &notNowButton, &stopInvitesButton });
    return shown;
}

std::vector<juce::Component*> ArtistView::layOutSessionPage()
{
    const auto b = layout::sessionBounds (getWidth(), getHeight());
    const std::pair<juce::Component*, juce::Rectangle<int>> placed[] = {
        { &leaveButton, b.leave },         { &recordButton, b.record },     { &muteButton, b.mute },
        { &headphoneSlider, b.headphoneSlider }, { &muteAllButton, b.muteAll }, { &metronomeButton, b.metronome },
        { &metronomeSlider, b.metronomeSlider }, { &countInBox, b.countIn }, { &playButton, b.play },
        { &sessionAudioButton, b.sessionAudio }, { &sessionTimingButton, b.sessionTiming },
    };
    std::vector<juce::Component*> shown;
    for (const auto& [control, bounds] : placed)
    {
        control->setBounds (bounds);
        shown.push_back (control);
    }
    if (state.cloudSession && ! state.takeOn)
        shown.erase (std::find (shown.begin(), shown.end(), &muteButton));
    styleSessionButtons();
    return shown;
}

void ArtistView::styleSessionButtons()
{
    const auto band = bandOf (state);
    const auto style = [] (juce::TextButton& button, const juce::String& label, int variant) {
        button.setButtonText (label);
        paper::setVariant (button, variant);
        button.repaint();
    };
    style (recordButton, band == Band::take ? "Stop take" : "Record take",
           band == Band::idle ? variant::onDark : band == Band::playing ? variant::accent : variant::black);
    muteButton.setToggleState (state.muted, juce::dontSendNotification);
    if (state.muted)
        style (muteButton, "Unmute", variant::toggle);
    else
        style (muteButton, band == Band::take ? "Mute mic" : "Mute me",
               band == Band::idle ? variant::onDark : band == Band::playing ? variant::plain : variant::onAccent);
}

// --- Painting

float ArtistView::wordmarkEnd() const { return wordmarkArea.getX() + paper::wordmarkWidth (wordmarkArea.getHeight()); }

layout::Header ArtistView::headerLayout() const
{
    const auto end = wordmarkEnd();
    const auto limit = state.inSession
                           ? (float) getWidth() - std::ceil (faces->labelWidth (status::connectionLine (state))) - 132.0f
                           : end + 132.0f;
    const auto titleFont = faces->sans (14.0f, 0);
    const auto pill = status::callPill (state);
    const auto pillWidth = pill.isEmpty() ? 0 : widthOf (pillFont(), pill.toUpperCase());
    return layout::header (end, limit, titleFont.getStringWidthFloat (status::headerTitle (state)),
                           titleFont.getStringWidthFloat ("Artist"), pillWidth);
}

juce::Font ArtistView::pillFont() const { return faces->mono (10.0f, 2).withExtraKerningFactor (0.06f); }

void ArtistView::paint (juce::Graphics& g)
{
    const auto& p = paper::palette();
    g.fillAll (p.paper);
    paper::drawWordmark (g, wordmarkArea, p.ink, true);
    const auto header = headerLayout();
    if (header.titleShown())
    {
        g.setColour (p.inkSoft);
        g.setFont (faces->sans (14.0f, 0));
        g.drawText (status::headerTitle (state),
                    juce::Rectangle<float> (wordmarkEnd() + 12.0f, 0.0f, header.titleWidth, (float) headerHeight),
                    juce::Justification::centredLeft, true);
    }
    drawCallPill (g, header);
    g.setColour (p.ink);
    g.fillRect (0, headerHeight - 1, getWidth(), 1);
    if (state.inSession)
        drawSessionPage (g);
    else
        drawJoinPage (g);
}

void ArtistView::drawCallPill (juce::Graphics& g, const layout::Header& header) const
{
    const auto text = status::callPill (state);
    if (text.isEmpty())
        return;
    const auto& p = paper::palette();
    const auto x = header.pillX, width = header.pillWidth;
    if (state.theyHearYou)
    {
        g.setColour (p.signal);
        g.fillRoundedRectangle (x, 12.0f, width, 22.0f, 11.0f);
    }
    else
    {
        g.setColour (p.ink);
        g.drawRoundedRectangle (x + 0.5f, 12.5f, width - 1.0f, 21.0f, 10.5f, 1.0f);
    }
    const auto textColour = state.theyHearYou ? p.pitch : p.ink;
    g.setColour (state.theyHearYou ? p.pitch : p.signal);
    g.fillEllipse (x + 11.0f, 19.5f, 7.0f, 7.0f);
    g.setColour (textColour);
    g.setFont (pillFont());
    g.drawText (text.toUpperCase(), juce::Rectangle<float> (x + 25.0f, 12.0f, width - 25.0f, 22.0f),
                juce::Justification::centredLeft, false);
}

void ArtistView::drawJoinPage (juce::Graphics& g) const
{
    const auto& p = paper::palette();
    const auto W = getWidth(), H = getHeight();
    const auto columns = layout::joinColumns (W, H);

    g.setColour (p.inkSoft);
    faces->drawLabel (g, status::joinHeader (state), { W - 216, 0, 200, headerHeight }, juce::Justification::centredRight);
    g.setColour (p.ink);
    g.fillRect (columns.splitX, headerHeight, 1, H - 80);
    g.fillRect (0, H - 34, W, 1);
    g.setColour (p.inkSoft);
    faces->drawLabel (g, "Your takes are saved on this Mac, whatever happens to the connection", { 16, H - 34, W - 32, 34 },
                      juce::Justification::centredLeft);
    g.setColour (p.inkFaint);
    faces->drawLabel (g, "Version " + state.version, { W - 316, H - 34, 300, 34 }, juce::Justification::centredRight);

    drawJoinLeftColumn (g, columns);
    drawJoinRightColumn (g, columns);
}

void ArtistView::drawJoinLeftColumn (juce::Graphics& g, const layout::JoinColumns& c) const
{
    const auto& p = paper::palette();
    const auto headingSize = ((c.scale - 1.0f) * 0.8f + 1.0f) * 34.0f;
    g.setColour (p.ink);
    g.setFont (faces->script (headingSize));
    g.drawText ("Join a session",
                juce::Rectangle<int> (c.leftX, c.y (88, 18) - juce::roundToInt (headingSize - 34.0f), c.leftW + 8,
                                      juce::roundToInt (headingSize + 2.0f)),
                juce::Justification::centredLeft, true);

    g.setColour (p.inkSoft);
    faces->drawLabel (g, "Your name", { c.leftX, c.y (136, 8), 300, 16 }, juce::Justification::centredLeft);
    faces->drawLabel (g, "Code from your producer", { c.leftX, c.y (204, 8), 300, 16 }, juce::Justification::centredLeft);

    if (inviteShown())
    {
        const auto y0 = c.y (307, 39);
        g.setColour (p.ink);
        g.drawRect (c.leftX, y0, c.leftW, 78, 1);
        g.setColour (p.signal);
        g.fillRect (c.leftX, y0, 3, 78);
        faces->drawLabel (g, "Session invite from", { c.leftX + 16, y0 + 12, 200, 16 }, juce::Justification::centredLeft);
        g.setColour (p.ink);
        g.setFont (faces->sans (15.0f, 2));
        g.drawFittedText (state.inviteFrom, { c.leftX + 16, y0 + 28, c.leftW - 120, 24 }, juce::Justification::centredLeft, 1);
    }
    else if (state.notice.isNotEmpty())
    {
        g.setColour (p.signal);
        g.fillRect (c.leftX, c.y (285, 17), 3, 34);
        g.setColour (p.ink);
        g.setFont (faces->sans (12.5f, 0));
        g.drawFittedText (state.notice, { c.leftX + 10, c.y (285, 19), c.leftW - 10, 38 }, juce::Justification::centredLeft,
                          2, 1.0f);
    }

    g.setColour (p.rule);
    g.fillRect (c.leftX, c.y (358), c.leftW, 1);
    g.setColour (p.inkSoft);
    faces->drawLabel (g, status::accountCaption (state), { c.leftX, c.y (382, 8), c.leftW - 12, 16 },
                      juce::Justification::centredLeft);
    const auto account = status::accountLine (state);
    g.setColour (account.warning ? p.signal : p.inkSoft);
    g.setFont (faces->sans (12.0f, 0));
    g.drawFittedText (account.text, { c.leftX, c.y (396), c.leftW, 34 }, juce::Justification::topLeft, 2, 1.0f);
}

void ArtistView::drawJoinRightColumn (juce::Graphics& g, const layout::JoinColumns& c) const
{
    const auto& p = paper::palette();
    g.setColour (p.inkSoft);
    faces->drawLabel (g, "Before you join", { c.rightX, c.y (78, 8), 300, 16 }, juce::Justification::centredLeft);

    const struct
    {
        int top;
        const char* label;
        juce::String value;
    } rows[] = {
        { 90, "Mic", state.micName.isEmpty() ? juce::String ("none") : state.micName },
        { 126, "Headphones", state.headphonesName.isEmpty() ? juce::String ("none") : state.headphonesName },
        { 162, "Timing", state.timingText.isEmpty() ? juce::String ("none") : state.timingText },
        { 198, "Takes sent", {} },
    };
    for (const auto& row : rows)
    {
        const auto y = c.y ((float) row.top + 18.0f, 18.0f);
        g.setColour (p.ink);
        g.setFont (faces->sans (13.0f, 0));
        g.drawText (row.label, juce::Rectangle<int> (c.rightX, y, 120, 36), juce::Justification::centredLeft, true);
        g.setFont (faces->mono (11.5f, 1));
        g.drawText (row.value, juce::Rectangle<int> (c.rightX + 100, y, c.rightW - 100, 36),
                    juce::Justification::centredRight, true);
        g.setColour (p.rule);
        g.fillRect (c.rightX, c.y ((float) row.top + 36.0f), c.rightW, 1);
    }

    const auto warning = status::headphoneWarning (state);
    g.setColour (warning.warning ? p.signal : p.inkSoft);
    g.setFont (faces->sans (12.0f, 0));
    g.drawFittedText (warning.text, { c.rightX, c.y (248), c.rightW, 34 }, juce::Justification::topLeft, 2, 1.0f);
}

void ArtistView::drawSessionPage (juce::Graphics& g) const
{
    const auto& p = paper::palette();
    const auto W = getWidth(), H = getHeight();
    g.setColour (state.connectionWeakness < 1 ? p.inkSoft : p.signal);
    faces->drawLabel (g, status::connectionLine (state), { W - 516, 0, 400, headerHeight },
                      juce::Justification::centredRight);
    drawBand (g);
    g.setColour (p.ink);
    for (const auto y : { 110, 157, 206, H - 34 })
        g.fillRect (0, y, W, 1);
    drawControlRow (g);
    drawTransportRow (g);
    drawSessionFooter (g);
}

void ArtistView::drawBand (juce::Graphics& g) const
{
    const auto& p = paper::palette();
    const auto band = bandOf (state);
    const auto fill = band == Band::idle ? p.ink : band == Band::playing ? p.rule : p.signal;
    const auto text = band == Band::idle ? p.paper : band == Band::playing ? p.ink : p.pitch;
    g.setColour (fill);
    g.fillRect (0, headerHeight, getWidth(), 64);

    // The band's sentences stop short of the voice meters.
    const auto textRight = band == Band::idle ? drawVoiceMeters (g) - 12 : 396;
    const auto lines = status::bandLines (state);
    const auto width = juce::jmin (380, textRight - 16);
    g.setColour (text);
    g.setFont (faces->sans (15.0f, 2));
    g.drawText (lines.first, juce::Rectangle<int> (16, 59, width, 20), juce::Justification::centredLeft, true);
    g.setColour (text.withMultipliedAlpha (0.8f));
    g.setFont (lines.secondInMono ? faces->mono (11.5f, 1) : faces->sans (12.0f, 0));
    g.drawText (lines.second, juce::Rectangle<int> (16, 80, width, 16), juce::Justification::centredLeft, true);
}

int ArtistView::drawVoiceMeters (juce::Graphics& g) const
{
    const auto& p = paper::palette();
    const auto labelFont = faces->mono (11.0f, 1).withExtraKerningFactor (0.1f);
    int x0 = (muteButton.isVisible() ? muteButton.getX() : recordButton.getX()) - 14;
    std::vector<std::pair<juce::String, float>> meters { { status::producerMeterLabel (state.producerName),
                                                           state.producerLevel } };
    if (! state.cloudSession)
        meters.emplace_back ("You", state.muted ? 0.0f : state.myLevel);
    for (const auto& [label, level] : meters)
    {
        x0 -= 54;
        g.setColour (p.meterTrack);
        g.fillRect (x0, 75, 54, 6);
        g.setColour (p.paper);
        g.fillRect (juce::Rectangle<float> ((float) x0, 75.0f, 54.0f * juce::jlimit (0.0f, 1.0f, level), 6.0f));
        const auto upper = label.toUpperCase();
        const auto lw = widthOf (labelFont, upper) + 2;
        g.setFont (labelFont);
        g.drawText (upper, juce::Rectangle<int> (x0 - lw - 6, headerHeight, lw, 64), juce::Justification::centredRight,
                    false);
        x0 = x0 - lw - 6 - 14;
    }
    return x0 + 14;
}

void ArtistView::drawControlRow (juce::Graphics& g) const
{
    const auto& p = paper::palette();
    const auto wide = layout::widened (getWidth());
    g.setColour (p.inkSoft);
    faces->drawLabel (g, "Headphones", { 16, 111, 90, 46 }, juce::Justification::centredLeft);
    faces->drawLabel (g, "Metronome", { wide - 438, 111, 80, 46 }, juce::Justification::centredLeft);
    g.setColour (p.rule);
    g.fillRect (wide - 454, 119, 1, 30);
    g.setColour (p.ink);
    faces->drawLabel (g, "Count-in 1 bar", { wide - 194, 111, 120, 46 }, juce::Justification::centredLeft);
}

void ArtistView::drawTransportRow (juce::Graphics& g) const
{
    const auto& p = paper::palette();
    const auto W = getWidth();
    g.setColour (p.inkSoft);
    g.setFont (faces->sans (11.5f, 0));
    g.drawText (status::transportLine (state), juce::Rectangle<int> (120, 158, W - 310, 48),
                juce::Justification::centredLeft, true);
    if (state.bpm <= 0.0)
        return;
    g.setFont (faces->mono (13.0f, 1));
    g.drawText (juce::String (state.numerator) + "/" + juce::String (state.denominator),
                juce::Rectangle<int> (W - 46, 158, 30, 48), juce::Justification::centredRight, false);
    g.setColour (p.ink);
    g.setFont (faces->mono (10.0f, 1).withExtraKerningFactor (0.1f));
    g.drawText ("BPM", juce::Rectangle<int> (W - 82, 161, 32, 48), juce::Justification::centredRight, false);
    g.setFont (faces->mono (22.0f, 2));
    g.drawText (status::oneDecimal (state.bpm), juce::Rectangle<int> (W - 170, 158, 86, 48),
                juce::Justification::centredRight, false);
}

void ArtistView::drawSessionFooter (juce::Graphics& g) const
{
    const auto& p = paper::palette();
    const auto W = getWidth(), H = getHeight();
    const auto footer = status::footer (state);
    const juce::Rectangle<int> area (16, H - 34, W - 300, 34);
    g.setColour (footer.warning ? p.ink : p.inkSoft);
    if (faces->labelWidth (footer.text) <= (float) area.getWidth())
        faces->drawLabel (g, footer.text, area, juce::Justification::centredLeft);
    else
    {
        g.setFont (faces->mono (9.5f, 1).withExtraKerningFactor (0.06f));
        g.drawFittedText (footer.text.toUpperCase(), area, juce::Justification::centredLeft, 2, 1.0f);
    }
    if (footer.warning)
    {
        g.setColour (p.signal);
        g.fillRect (8, H - 25, 3, 16);
    }
}
} // namespace ln
