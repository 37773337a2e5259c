/*
 * Lays out the controls over the song view's lanes and draws two of their button types.
 * Lanes::update is the way in: it turns the view state into rows, works out where the rows end and
 * the tracks begin, then places the take controls, the tracks and the folder button from those
 * results. The rows and that boundary stay in members, which the painting code reads too, so state
 * and layout have to change together. Clicks on folds change which takes or tracks are open and
 * ask the song view to lay itself out again, while the other buttons only raise the song view's
 * callbacks.
 */
#include "ui/SongLanes.h"

#include "ui/LookAndFeel.h"
#include "ui/Palette.h"
#include "ui/SongDrawing.h"
#include "ui/StatusTexts.h"

#include <algorithm>
#include <cmath>

namespace ln
{

namespace
{
    using song::drawLabel;
    using song::labelFont;
    constexpr int headerHeight = song::lanesHeaderHeight;
    constexpr int trackRowHeight = song::trackRowHeight;
    // Longer names are cut for the folder button only; the state keeps the whole name.
    constexpr int longestSongName = 40;

    const paper::Palette& colours() { return paper::palette(); }

    // Keeps a pool of child buttons at the size asked, reusing those already made.
    template <typename Button, typename Make>
    void resizePool (std::vector<std::unique_ptr<Button>>& pool, size_t size, juce::Component& parent, Make make)
    {
        // Popping deletes the button, and a JUCE component takes itself off its parent when
        // deleted. Buttons that stay aren't tied to a take or track: the third one may serve
        // another row next time, so callers must set its fields and click handler afresh after
        // this.
        while (pool.size() > size)
            pool.pop_back();
        while (pool.size() < size)
        {
            pool.push_back (make());
            parent.addAndMakeVisible (*pool.back());
        }
    }
}

// --- Fold

SongView::Fold::Fold() : juce::Button ("Fold"), faces (paper::Faces::get()) {}

// With a subtitle, the title and subtitle are stacked around the middle; without one, the title
// has the full height. The triangle points down when open and right when closed, and is centred on
// the title's line, not on the button.
void SongView::Fold::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& c = colours();
    if (highlighted || down)
    {
        g.setColour (c.ink.withAlpha (down ? 0.07f : 0.035f));
        g.fillRect (getLocalBounds());
    }
    // At height 44 with a subtitle, the title's line runs from 5 to 29, the triangle centres on 17
    // and the subtitle starts at 27.
    const auto lineHeight = subtitle.isEmpty() ? getHeight() : 24;
    const auto top = subtitle.isEmpty() ? 0 : getHeight() / 2 - 17;
    const auto f = (float) top + (float) lineHeight / 2.0f;

    juce::Path triangle;
    if (open)
        triangle.addTriangle (15.5f, f - 2.5f, 24.5f, f - 2.5f, 20.0f, f + 3.0f);
    else
        triangle.addTriangle (17.5f, f - 4.5f, 17.5f, f + 4.5f, 23.0f, f);
    g.setColour (c.ink);
    g.fillPath (triangle);

    g.setFont (faces->sans (13.0f, current ? 2 : 0));
    g.drawText (title, 32, top, 100, lineHeight, juce::Justification::centredLeft, false);
    g.setColour (c.inkSoft);
    if (subtitle.isNotEmpty())
        drawLabel (g, labelFont (*faces, 9.5f), subtitle, { 32, top + 22, 100, 14 }, juce::Justification::centredLeft);
    // The caption starts at 152 and the hint at 380, both beyond a take's fold, which is 96 wide
    // and leaves them empty. They show on the tracks fold, which spans the view.
    drawLabel (g, faces->labelFont(), caption, { 152, 0, 220, getHeight() }, juce::Justification::centredLeft);
    g.setFont (faces->sans (12.0f, 0));
    g.drawText (hint, 380, 0, getWidth() - 396, getHeight(), juce::Justification::centredRight, true);
}

// --- ListenButton

SongView::ListenButton::ListenButton() : juce::Button ("Listen") {}

void SongView::ListenButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& c = colours();
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    const auto centre = area.getCentre();
    const auto ink = isEnabled() ? c.ink : c.disabled.withAlpha (0.6f);
    // Playing comes first and returns, so the filled box with its stop square looks the same
    // whether the button is enabled, hovered or pressed.
    if (playing)
    {
        g.setColour (c.ink);
        g.fillRect (area);
        g.drawRect (area, 1.0f);
        g.setColour (c.paper);
        g.fillRect (juce::Rectangle<float> (7.0f, 7.0f).withCentre (centre));
        return;
    }
    if (highlighted || down)
    {
        g.setColour (c.ink.withAlpha (down ? 0.12f : 0.05f));
        g.fillRect (area);
    }
    g.setColour (ink);
    g.drawRect (area, 1.0f);
    juce::Path triangle;
    // The points reach 3 to the left and 4.5 to the right, which puts the triangle's centre of
    // mass within half a pixel of the button's centre.
    triangle.addTriangle (centre.x - 3.0f, centre.y - 4.5f, centre.x - 3.0f, centre.y + 4.5f, centre.x + 4.5f, centre.y);
    g.fillPath (triangle);
}

// --- Lanes

SongView::Lanes::Lanes (SongView& owner) : view (owner), faces (paper::Faces::get())
{
    tracksFold.title = "Tracks";
    tracksFold.onClick = [this]
    {
        // The fold is switched before the callback, so tracksFold.open already holds the new value
        // when it is passed on. setTracksOpen doesn't raise onShowTracks itself, so opening the
        // tracks from code isn't reported as a click.
        setTracksOpen (! tracksFold.open);
        if (view.onShowTracks)
            view.onShowTracks (tracksFold.open);
    };
    // Added hidden: placeTracks shows it once the state has tracks.
    addChildComponent (tracksFold);

    paper::setVariant (folderButton, paper::ButtonVariant::link);
    folderButton.setTooltip ("The folder this session's takes go in, in Music/Lumenook/My Takes. "
                             "Click to move them to another song.");
    folderButton.onClick = [this]
    {
        if (view.onSongMenu)
            view.onSongMenu();
    };
    addChildComponent (folderButton);
}

void SongView::Lanes::setTracksOpen (bool open)
{
    tracksFold.open = open;
    view.resized();
    view.repaint();
}

// Measures without touching the current layout: the rows are local, and the tracks are left out of
// the height. Here and in update, back() needs laneRows to return at least one row.
int SongView::Lanes::contentHeightWithLaneHeight (int laneHeight) const
{
    const auto rows = laneRows (view.viewState(), unfolded, laneHeight, 0, 0);
    return rows.back().y + rows.back().height;
}

// The order matters: the rows come first, then rowsBottom, and only then the controls that are
// placed from them.
void SongView::Lanes::update (int visibleHeight)
{
    const auto& state = view.viewState();
    laidOut = laneRows (state, unfolded, 0, visibleHeight, tracksHeight (state, tracksOpen()));
    rowsBottom = laidOut.back().y + laidOut.back().height;
    // Closed tracks keep their header at the bottom of the visible area. With 400 visible and rows
    // ending at 200, rowsBottom becomes 372 and the 28 high header ends at 400; rows ending at 500
    // push it down to 500 instead.
    if (! tracksOpen())
        rowsBottom = std::max (rowsBottom, visibleHeight - (state.tracks.empty() ? 0 : headerHeight));

    placeTakeControls();
    placeTracks (rowsBottom);
    placeFolderButton();
    setSize (view.getWidth(), std::max (visibleHeight, tracksHeight (state, tracksOpen()) + rowsBottom));
    repaint();
}

// Tells whether an entry belongs to the take being recorded. Only the last entry can, and its
// number must match too: when a new take has begun without an entry yet, the last entry is still
// the previous take's. With no takes the index tests fail before back() is reached.
bool SongView::Lanes::isCurrent (int entryIndex) const
{
    const auto& state = view.viewState();
    return state.takeOn && entryIndex >= 0 && entryIndex == (int) state.takes.size() - 1
           && state.takes.back().takeNumber == state.takeNumber;
}

juce::String SongView::Lanes::takeTitle (int entryIndex) const
{
    return "Take " + status::twoDigits (view.viewState().takes[(size_t) entryIndex].takeNumber);
}

void SongView::Lanes::placeTakeControls()
{
    const auto& state = view.viewState();
    // These point into laidOut and hold only until the next update replaces it. The click handlers
    // below therefore capture the take number or index by value, never a row.
    std::vector<const LaneRow*> folded, listened;
    for (const auto& row : laidOut)
    {
        // A take with a single pass has nothing to unfold; paintRow writes its title instead.
        if (row.kind == LaneRow::Kind::take && row.count > 1)
            folded.push_back (&row);
        if (row.kind == LaneRow::Kind::take || row.kind == LaneRow::Kind::pass)
            listened.push_back (&row);
    }

    resizePool (takeFolds, folded.size(), *this, [] { return std::make_unique<Fold>(); });
    for (size_t i = 0; i < folded.size(); ++i)
    {
        auto& fold = *takeFolds[i];
        const auto& row = *folded[i];
        fold.takeNumber = state.takes[(size_t) row.index].takeNumber;
        // Open takes are remembered by take number, not by row or entry index, so a take stays
        // unfolded when its position in the list changes.
        fold.open = std::find (unfolded.begin(), unfolded.end(), fold.takeNumber) != unfolded.end();
        fold.current = isCurrent (row.index);
        fold.title = takeTitle (row.index);
        fold.subtitle = juce::String (row.count) + " passes";
        fold.setTitle ((fold.open ? "Hide the passes of " : "Show the passes of ") + fold.title);
        fold.onClick = [this, take = fold.takeNumber] { toggleFold (take); };
        // Ends at 96, short of the listen button at 104, so the two don't compete for clicks.
        fold.setBounds (0, row.y, 96, row.height);
    }

    resizePool (listenButtons, listened.size(), *this, [] { return std::make_unique<ListenButton>(); });
    for (size_t i = 0; i < listened.size(); ++i)
    {
        auto& button = *listenButtons[i];
        const auto& row = *listened[i];
        button.index = row.index;
        button.playing = state.listenTakeIndex == row.index;
        // Listening back is off while a take is on.
        button.setEnabled (! state.takeOn);
        const auto& entry = state.takes[(size_t) row.index];
        button.setTitle ((button.playing ? "Stop " : "Listen back to ") + takeTitle (row.index)
                         + (row.kind == LaneRow::Kind::pass ? ", pass " + juce::String (entry.passNumber) : juce::String()));
        button.onClick = [this, index = row.index]
        {
            if (view.onListenBack)
                view.onListenBack (index);
        };
        button.setBounds (104, row.y + (row.height - 18) / 2, 24, 18);
        button.repaint();
    }
}

void SongView::Lanes::placeTracks (int bottom)
{
    const auto& state = view.viewState();
    const auto& tracks = state.tracks;
    resizePool (muteButtons, tracks.size(), *this, [] { return std::make_unique<juce::TextButton> ("M"); });
    int muted = 0;
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto& button = *muteButtons[i];
        const auto& track = tracks[i];
        muted += track.muted ? 1 : 0;
        paper::setVariant (button, paper::ButtonVariant::toggle);
        button.setToggleState (track.muted, juce::dontSendNotification);
        button.setEnabled (state.muteAllowed);
        button.setVisible (tracksOpen());
        button.setTitle ((track.muted ? "Unmute " : "Mute ") + track.name);
        // The track is captured as it was at this layout, and the click asks for the opposite of
        // its muted state then. The button doesn't toggle itself; it changes when the state comes
        // back through update.
        button.onClick = [this, track]
        {
            if (view.onMuteTrack)
                view.onMuteTrack (track, ! track.muted);
        };
        // The 32 is the 28 high header plus 4, which centres an 18 high button in a 26 high row.
        // With bottom at 372, the second track's row starts at 426 and its button at 430.
        button.setBounds (104, bottom + 32 + trackRowHeight * (int) i, 24, 18);
    }

    tracksFold.setVisible (! tracks.empty());
    tracksFold.caption = status::countOf ((int) tracks.size(), "track")
                         + (muted > 0 ? juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + juce::String (muted) + " muted"
                                      : juce::String());
    tracksFold.hint = ! tracksOpen() ? juce::String()
                      : state.muteAllowed ? "Muting a track mutes it for the producer too."
                                          : "The producer hasn't allowed muting.";
    tracksFold.setBounds (0, bottom, view.getWidth(), headerHeight);
    tracksFold.repaint();
}

void SongView::Lanes::placeFolderButton()
{
    const auto& state = view.viewState();
    auto name = state.songName;
    // A name of 40 characters is kept whole; one of 41 becomes its first 38 and an ellipsis.
    if (name.length() > longestSongName)
        name = name.substring (0, 38) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const auto label = "Song" + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + name;
    folderButton.setButtonText (label);
    const auto font = faces->labelFont().withHeight (18.0f);
    // Measured in upper case, rounded up with 2 to spare: 120.3 gives 123. Half the view's width
    // is the limit, which keeps a long name from running across the header.
    const auto width = std::min ((int) std::ceil (font.getStringWidthFloat (label.toUpperCase())) + 2, view.getWidth() / 2);
    folderButton.setBounds (view.getWidth() - width - 16, 5, width, 18);
    folderButton.setVisible (state.songName.isNotEmpty());
    folderButton.setEnabled (! state.takeOn);
}

// A take number in the list means unfolded. The number of rows changes with it, so the song view
// has to lay out again, not just repaint.
void SongView::Lanes::toggleFold (int takeNumber)
{
    const auto it = std::find (unfolded.begin(), unfolded.end(), takeNumber);
    if (it != unfolded.end())
        unfolded.erase (it);
    else
        unfolded.push_back (takeNumber);
    view.resized();
    view.repaint();
}

// The lanes take the song view's pointer gestures as their own, so the whole view drags alike.
void SongView::Lanes::mouseMove (const juce::MouseEvent& e) { view.mouseMove (e.getEventRelativeTo (&view)); }
// Positions are converted to the song view's coordinates; the lanes have their own origin, so
// unconverted ones would land in the wrong place.
void SongView::Lanes::mouseDown (const juce::MouseEvent& e) { view.mouseDown (e.getEventRelativeTo (&view)); }
void SongView::Lanes::mouseDrag (const juce::MouseEvent& e) { view.mouseDrag (e.getEventRelativeTo (&view)); }
void SongView::Lanes::mouseUp (const juce::MouseEvent& e) { view.mouseUp (e.getEventRelativeTo (&view)); }

} // namespace ln
