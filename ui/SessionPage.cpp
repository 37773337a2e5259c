/*
 * Runs the session page: it builds the controls, passes clicks and slider moves on to the
 * callbacks of the owning view, and paints the band, rows and footer around them. Results come
 * back through the view state, which update() copies into the controls without notifications, so a
 * refresh is not mistaken for a user's action. Visibility and the look of the band's buttons are
 * settled in resized(), while paint() draws straight from the state. Both take their positions
 * from ln::layout for the same page size.
 */
#include "ui/SessionPage.h"

#include "ui/ArtistView.h"
#include "ui/LookAndFeel.h"
#include "ui/PageTools.h"
#include "ui/Palette.h"
#include "ui/StatusTexts.h"

#include <algorithm>

namespace ln
{
namespace
{
    using pages::raise;
    using Variant = paper::ButtonVariant;

    enum class Band
    {
        idle,
        playing,
        take
    };

    // A take wins over playback: with takeOn and playing both set, the band shows the take.
    Band bandOf (const ViewState& s) { return s.takeOn ? Band::take : s.playing ? Band::playing : Band::idle; }

    // All three values must have the same type, and all are evaluated before one is picked, so
    // pass plain values without side effects.
    template <typename Value>
    Value byBand (Band band, Value idle, Value playing, Value take)
    {
        return band == Band::idle ? idle : band == Band::playing ? playing : take;
    }
} // namespace

SessionPage::SessionPage (ArtistView& owner, const ViewState& viewState)
    : view (owner), state (viewState), faces (paper::Faces::get())
{
    // The page itself lets clicks through to whatever lies behind it; only its children receive
    // them.
    setInterceptsMouseClicks (false, true);
    setUpButtons();
    setUpSliders();
    setUpSongView();
    // Children are added hidden. showOnly() in resized() reveals them, so nothing appears before
    // the first layout.
    for (auto* control : controls())
        addChildComponent (control);
}

// --- Construction

void SessionPage::setUpButtons()
{
    const auto audioSettings = [this] { raise (view.onAudioSettings); };
    // The label contains UTF-8 bytes beyond ASCII, so it has to go through utf8() and not
    // juce::String's plain char constructor.
    const auto audioLabel = pages::utf8 ("Mic & speakers \xe2\x86\x92");
    // Each lambda looks its callback up at the moment of the click, so the view's callbacks may be
    // assigned after this page is built. The mute button does not toggle itself: it asks for the
    // opposite of state.muted and changes its look once the state has changed.
    pages::setUp ({
        { leaveButton, "Leave", Variant::plain, [this] { raise (view.onLeave); } },
        { muteButton, "Mute me", Variant::onDark, [this] { raise (view.onSetMuted, ! state.muted); } },
        { recordButton, "Record take", Variant::onDark, [this] { raise (view.onRecordTake); } },
        { muteAllButton, "MUTE ALL", Variant::toggle, [this] { raise (view.onMuteAll, muteAllButton.getToggleState()); } },
        { metronomeButton, "ON", Variant::toggle, [this] { metronomeClicked(); } },
        { playButton, "Play", Variant::plain, [this] { playOrPause(); } },
        { sessionTimingButton, "Check timing", Variant::link, [this] { view.openLatencySheet(); } },
        { sessionAudioButton, audioLabel, Variant::link, audioSettings },
    });
    // JUCE flips the toggle state before it calls onClick, so the handlers of these two buttons
    // read the new value.
    muteAllButton.setClickingTogglesState (true);
    metronomeButton.setClickingTogglesState (true);
    metronomeButton.setToggleState (true, juce::dontSendNotification);
    countInBox.setToggleState (true, juce::dontSendNotification);
    // The visible caption is painted by drawControlRow(); the title names the box for screen
    // readers.
    countInBox.setTitle ("Count-in 1 bar");
    countInBox.onClick = [this] { raise (view.onCountIn, countInBox.getToggleState()); };
}

void SessionPage::setUpSliders()
{
    const std::pair<juce::Slider*, double> sliders[] = { { &headphoneSlider, 0.8 }, { &metronomeSlider, 0.45 } };
    for (const auto& [slider, initial] : sliders)
    {
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->setRange (0.0, 1.0);
        // Set silently, and before the handlers below are attached, so the starting levels are not
        // reported as changes.
        slider->setValue (initial, juce::dontSendNotification);
    }
    headphoneSlider.setTitle ("Headphones");
    metronomeSlider.setTitle ("Metronome");
    headphoneSlider.onValueChange = [this] { raise (view.onHeadphoneLevel, (float) headphoneSlider.getValue()); };
    metronomeSlider.onValueChange = [this] { raise (view.onMetronomeLevel, (float) metronomeSlider.getValue()); };
    // The stored level comes back through the state a tick late; while the thumb is held it would pull it back.
    metronomeSlider.onDragStart = [this] { draggingMetronomeLevel = true; };
    metronomeSlider.onDragEnd = [this] { draggingMetronomeLevel = false; };
}

std::vector<juce::Component*> SessionPage::controls()
{
    // The one list behind adding and showing the page's controls. A control left out of it is
    // neither added as a child nor made visible here.
    return { &leaveButton,     &muteButton, &recordButton,        &muteAllButton,      &metronomeButton,
             &playButton,      &sessionTimingButton, &sessionAudioButton, &countInBox, &headphoneSlider,
             &metronomeSlider, &songView };
}

// --- Actions

void SessionPage::playOrPause()
{
    // Follows what the button shows, not state.playing, so a click does what its label says even
    // while a request is still waiting.
    if (playShown)
        raise (view.onPause);
    else
        raise (view.onPlay);
}

void SessionPage::metronomeClicked()
{
    // Changes the label at once instead of waiting for showSwitches() to bring the new state back.
    metronomeButton.setButtonText (metronomeButton.getToggleState() ? "ON" : "OFF");
    raise (view.onMetronome, metronomeButton.getToggleState());
}

void SessionPage::setUpSongView()
{
    songView.onMainMix = [this] (bool on) { raise (view.onMainMix, on); };
    songView.onShowTracks = [this] (bool open) { raise (view.onShowTracks, open); };
    songView.onMovePlayhead = [this] (int bar) { raise (view.onMovePlayhead, bar); };
    songView.onMuteTrack = [this] (const TrackInfo& track, bool muted) { raise (view.onMuteTrack, track, muted); };
    songView.onListenBack = [this] (int index) { raise (view.onListenBack, index); };
    songView.onSongMenu = [this] { view.showSongMenu(); };
}

// --- Update

void SessionPage::update (bool relayout)
{
    // The record and mute buttons get their label, variant and visibility only in resized(). Pass
    // relayout as true when takeOn, playing, muted or cloudSession has changed.
    if (relayout)
        resized();
    songView.setState (state);
    // Fires only on the step from no take to a take; without takeWasOn each update during a take
    // would undo the user's scrolling.
    if (state.takeOn && ! takeWasOn)
        songView.scrollLanesToTop();
    takeWasOn = state.takeOn;
    // Called directly because JUCE calls resized() by itself only when a component's size changes,
    // and new state may need a new layout at the same size.
    songView.resized();
    songView.repaint();
    showPlayState();
    showSwitches();
    sessionTimingButton.setEnabled (! state.timingRunning && ! state.takeOn);
}

void SessionPage::showPlayState()
{
    // While waiting for the DAW the button shows what was asked for: with requestedPlaying true
    // and playing still false it already reads "Pause". Otherwise a count-in counts as playing.
    const bool shown = state.waitingForDaw ? state.requestedPlaying : (state.playing || state.countingIn);
    playButton.setEnabled (state.canControlPlayback);
    playButton.setButtonText (shown ? "Pause" : "Play");
    // The button keeps its own copy of the flag; update both together, as playOrPause() relies on
    // this page's copy.
    if (shown != playShown)
    {
        playShown = shown;
        playButton.playShown = shown;
        playButton.repaint();
    }
}

void SessionPage::showSwitches()
{
    // Notifications would run the click handlers and send the state back to the controller as if
    // the user had clicked.
    metronomeButton.setToggleState (state.metronomeOn, juce::dontSendNotification);
    metronomeButton.setButtonText (state.metronomeOn ? "ON" : "OFF");
    countInBox.setToggleState (state.countInOn, juce::dontSendNotification);
    if (! draggingMetronomeLevel)
        metronomeSlider.setValue (state.metronomeLevel, juce::dontSendNotification);
}

// Computed afresh from the page's size, so it does not depend on resized() having placed the song
// view.
juce::Rectangle<int> SessionPage::songViewBounds() const { return layout::sessionBounds (getWidth(), getHeight()).songView; }

// --- Layout

void SessionPage::resized()
{
    const auto b = layout::sessionBounds (getWidth(), getHeight());
    pages::place ({
        { &leaveButton, b.leave },         { &recordButton, b.record },     { &muteButton, b.mute },
        { &headphoneSlider, b.headphoneSlider }, { &muteAllButton, b.muteAll }, { &metronomeButton, b.metronome },
        { &metronomeSlider, b.metronomeSlider }, { &countInBox, b.countIn }, { &playButton, b.play },
        { &sessionAudioButton, b.sessionAudio }, { &sessionTimingButton, b.sessionTiming },
        { &songView, b.songView },
    });
    auto shown = controls();
    // In a cloud session the mute button is there only during a take. The erase relies on
    // controls() containing it: if it were removed from that list, find() would return end(),
    // which erase() must not be given.
    if (state.cloudSession && ! state.takeOn)
        shown.erase (std::find (shown.begin(), shown.end(), &muteButton));
    pages::showOnly (controls(), shown);
    // Comes last, and runs on each layout, so the buttons match the band that paint() will draw.
    styleBandButtons();
}

void SessionPage::styleBandButtons()
{
    const auto band = bandOf (state);
    const auto style = [] (juce::TextButton& button, const juce::String& label, Variant variant) {
        button.setButtonText (label);
        paper::setVariant (button, variant);
        button.repaint();
    };
    style (recordButton, band == Band::take ? "Stop take" : "Record take",
           byBand (band, Variant::onDark, Variant::accent, Variant::black));
    muteButton.setToggleState (state.muted, juce::dontSendNotification);
    // Being muted overrides the band: the button reads "Unmute" in the toggle variant in all
    // three. Only when unmuted do label and variant follow the band, for example "Mute mic" during
    // a take.
    if (state.muted)
        style (muteButton, "Unmute", Variant::toggle);
    else
        style (muteButton, band == Band::take ? "Mute mic" : "Mute me",
               byBand (band, Variant::onDark, Variant::plain, Variant::onAccent));
}

// --- Painting

void SessionPage::paint (juce::Graphics& g)
{
    const auto& p = paper::palette();
    const auto d = layout::sessionDrawing (getWidth(), getHeight());
    // A weakness of 1 or more turns the connection line to the signal colour.
    g.setColour (state.connectionWeakness < 1 ? p.inkSoft : p.signal);
    faces->drawLabel (g, status::connectionLine (state), d.headerStatus, juce::Justification::centredRight);
    drawBand (g, d);
    g.setColour (p.ink);
    for (const auto& rule : d.rules)
        g.fillRect (rule);
    drawControlRow (g, d);
    drawTransportRow (g, d);
    drawFooter (g, d);
}

void SessionPage::drawBand (juce::Graphics& g, const layout::SessionDrawing& d) const
{
    const auto& p = paper::palette();
    const auto band = bandOf (state);
    g.setColour (byBand (band, p.ink, p.rule, p.signal));
    g.fillRect (d.band);

    // The meters come first because the text lines are cut to end clear of them. Outside the idle
    // band the list is empty and clearOf() leaves the lines at full length.
    const auto meters = band == Band::idle ? drawVoiceMeters (g) : std::vector<layout::VoiceMeter>();
    const auto lines = status::bandLines (state);
    const auto text = byBand (band, p.paper, p.ink, p.pitch);
    // Colour and font are set after drawVoiceMeters(), which changes both on the same graphics
    // context.
    g.setColour (text);
    g.setFont (faces->sans (15.0f, 2));
    g.drawText (lines.first, layout::clearOf (d.bandFirstLine, meters), juce::Justification::centredLeft, true);
    g.setColour (text.withMultipliedAlpha (0.8f));
    g.setFont (lines.secondInMono ? faces->mono (11.5f, 1) : faces->sans (12.0f, 0));
    g.drawText (lines.second, layout::clearOf (d.bandSecondLine, meters), juce::Justification::centredLeft, true);
}

std::vector<layout::VoiceMeter> SessionPage::drawVoiceMeters (juce::Graphics& g) const
{
    const auto& p = paper::palette();
    const auto labelFont = faces->mono (11.0f, 1).withExtraKerningFactor (0.1f);
    // The order matters: voiceMeters() places the first entry nearest the buttons, so the producer
    // is on the right and "YOU" to the left of it.
    std::vector<std::pair<juce::String, float>> shown { { status::producerMeterLabel (state.producerName).toUpperCase(),
                                                          state.producerLevel } };
    // A muted user's meter stays in place but reads zero, whatever level the state reports.
    if (! state.cloudSession)
        shown.emplace_back ("YOU", state.muted ? 0.0f : state.myLevel);
    std::vector<int> labelWidths;
    for (const auto& meter : shown)
        labelWidths.push_back (pages::widthOf (labelFont, meter.first) + 2);

    // Starts from the leftmost band button that is visible. At width 784 that is the mute button
    // at 576, or the record button at 668 when mute is hidden, so the meters move into the free
    // space.
    const auto meters = layout::voiceMeters (muteButton.isVisible() ? muteButton.getX() : recordButton.getX(), labelWidths);
    g.setFont (labelFont);
    // meters and shown have the same length and order, so one index serves both.
    for (size_t i = 0; i < meters.size(); ++i)
    {
        const auto track = meters[i].track.toFloat();
        g.setColour (p.meterTrack);
        g.fillRect (track);
        g.setColour (p.paper);
        // The level is clamped so the bar stays within its 54 px track: 0.5 fills 27 px, 1.4 fills
        // all 54.
        g.fillRect (track.withWidth (track.getWidth() * juce::jlimit (0.0f, 1.0f, shown[i].second)));
        g.drawText (shown[i].first, meters[i].label, juce::Justification::centredRight, false);
    }
    return meters;
}

void SessionPage::drawControlRow (juce::Graphics& g, const layout::SessionDrawing& d) const
{
    const auto& p = paper::palette();
    g.setColour (p.inkSoft);
    faces->drawLabel (g, "Headphones", d.headphonesCaption, juce::Justification::centredLeft);
    faces->drawLabel (g, "Metronome", d.metronomeCaption, juce::Justification::centredLeft);
    g.setColour (p.rule);
    g.fillRect (d.metronomeSeparator);
    g.setColour (p.ink);
    faces->drawLabel (g, "Count-in 1 bar", d.countInCaption, juce::Justification::centredLeft);
}

void SessionPage::drawTransportRow (juce::Graphics& g, const layout::SessionDrawing& d) const
{
    const auto& p = paper::palette();
    g.setColour (p.inkSoft);
    g.setFont (faces->sans (11.5f, 0));
    g.drawText (status::transportLine (state), d.transportLine, juce::Justification::centredLeft, true);
    // Without a positive tempo the metre is left out too, and only the transport line is drawn.
    if (state.bpm <= 0.0)
        return;
    g.setFont (faces->mono (13.0f, 1));
    g.drawText (juce::String (state.numerator) + "/" + juce::String (state.denominator), d.metre,
                juce::Justification::centredRight, false);
    g.setColour (p.ink);
    g.setFont (faces->mono (10.0f, 1).withExtraKerningFactor (0.1f));
    g.drawText ("BPM", d.bpmCaption, juce::Justification::centredRight, false);
    g.setFont (faces->mono (22.0f, 2));
    g.drawText (status::oneDecimal (state.bpm), d.tempo, juce::Justification::centredRight, false);
}

void SessionPage::drawFooter (juce::Graphics& g, const layout::SessionDrawing& d) const
{
    const auto& p = paper::palette();
    const auto footer = status::footer (state);
    g.setColour (footer.warning ? p.ink : p.inkSoft);
    // Text too wide for one line, 484 px at window width 784, is set in a smaller font on up to
    // two lines. The final 1.0f forbids squeezing the letters to make them fit.
    if (faces->labelWidth (footer.text) <= (float) d.footer.getWidth())
        faces->drawLabel (g, footer.text, d.footer, juce::Justification::centredLeft);
    else
    {
        g.setFont (faces->mono (9.5f, 1).withExtraKerningFactor (0.06f));
        g.drawFittedText (footer.text.toUpperCase(), d.footer, juce::Justification::centredLeft, 2, 1.0f);
    }
    // The bar lies at x 8 to 11, left of the text at 16, so a warning does not shift the text. Its
    // colour is set only after the text has been drawn.
    if (footer.warning)
    {
        g.setColour (p.signal);
        g.fillRect (d.footerBar);
    }
}
} // namespace ln
