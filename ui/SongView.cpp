/*
 * Draws the song's bar ruler, loop, clicks and main mix, hosts the scrolling lanes and lets the
 * playhead be dragged to a bar. setState() stores a state, and resized() derives the main mix
 * height, the timeline and the view start from it. paint() draws what lies beneath the children,
 * paintOverChildren() the playheads that cross them. A drag runs from mouseDown() through dragTo()
 * to mouseUp(), which reports a bar number and holds the dropped position until the next
 * setState().
 */
#include "ui/SongView.h"

#include "ui/LookAndFeel.h"
#include "ui/Palette.h"
#include "ui/SongDrawing.h"
#include "ui/SongLanes.h"
#include "ui/StatusTexts.h"

#include <cmath>

namespace ln
{

namespace
{
    constexpr int topOfBars = 26, topOfClicks = 48, topOfMainMix = 78;
    constexpr int dragRepeatMs = 90;

    const paper::Palette& colours() { return paper::palette(); }

}

ScrollView::ScrollView()
{
    // Both bars are hidden; the third argument keeps vertical scrolling by wheel working without
    // them.
    setScrollBarsShown (false, false, true, false);
}

void ScrollView::visibleAreaChanged (const juce::Rectangle<int>&)
{
    if (onVisibleAreaChanged)
        onVisibleAreaChanged();
}

void ScrollView::paintThumb (juce::Graphics& g, int ownerWidth) const
{
    const auto visible = (float) getHeight();
    const auto* content = getViewedComponent();
    const auto contentHeight = content != nullptr ? (float) content->getHeight() : 0.0f;
    if (contentHeight <= visible || contentHeight <= 0.0f)
        return;
    // The thumb is the visible part scaled to the view's height, inset by 3 px at both ends. With
    // 200 px showing of 400 and a scroll of 100, it starts 53 px below the viewport's top and is
    // 94 px high.
    const auto y = (float) getViewPositionY();
    g.setColour (colours().ink.withAlpha (0.22f));
    g.fillRoundedRectangle ((float) ownerWidth - 6, y * visible / contentHeight + (float) getY() + 3, 3,
                            visible * visible / contentHeight - 6, 1.5f);
}

// Members are initialised in the order the class declares them, so scroll does not exist yet when
// Lanes receives this view; its constructor must not reach for it.
SongView::SongView() : faces (paper::Faces::get()), lanes (std::make_unique<Lanes> (*this))
{
    paper::setVariant (mainMixButton, paper::ButtonVariant::toggle);
    mainMixButton.setClickingTogglesState (true);
    mainMixButton.setToggleState (true, juce::dontSendNotification);
    mainMixButton.setTitle ("Main mix on");
    mainMixButton.onClick = [this]
    {
        // The button has already toggled when onClick runs, so mainMixOn() gives the new setting.
        mainMixButton.setButtonText (mainMixOn() ? "ON" : "OFF");
        if (onMainMix)
            onMainMix (mainMixOn());
        repaint();
    };
    addAndMakeVisible (mainMixButton);

    // The false leaves ownership with the lanes pointer. scroll is declared after it and so
    // destroyed first, while the component it shows still exists.
    scroll.setViewedComponent (lanes.get(), false);
    // The scroll thumb is painted by this view, not by the viewport, so scrolling has to repaint
    // this view too.
    scroll.onVisibleAreaChanged = [this] { repaint(); };
    addAndMakeVisible (scroll);
}

// Defined here because the unique_ptr needs the complete Lanes type, which the header only
// declares.
SongView::~SongView() = default;

void SongView::setState (const ViewState& newState)
{
    state = newState;
    // A new state takes over from the dropped position, so the marker returns to the state's start
    // position unless a drag is running.
    droppedPpq = -1.0;
}

void SongView::setTracksOpen (bool open) { lanes->setTracksOpen (open); }

void SongView::scrollLanesToTop() { scroll.setViewPosition (0, 0); }

int SongView::mainMixHeight() const noexcept
{
    const auto tracks = tracksHeight (state, lanes->tracksOpen());
    const auto lanesHeight = std::max (lanes->contentHeightWithLaneHeight (72), 172);
    // What remains after the tracks and the lanes, which count for at least 172 px. The 78 px
    // above the main mix come off it: 200 gives 122, and 142 gives 64, so the height does not jump
    // where the minimum takes over.
    const auto free = getHeight() - tracks - lanesHeight;
    return free < 142 ? 64 : std::min (free - 78, 180);
}

void SongView::resized()
{
    const auto m = mainMixHeight();
    mainMixButton.setBounds (94, (m - 20) / 2 + topOfMainMix, 34, 20);
    scroll.setBounds (0, m + topOfMainMix, getWidth(), getHeight() - m - topOfMainMix);
    // Rebuilt because the width or the meter may have changed. The old view start is carried over
    // so that follow() can keep it while the song is stopped.
    line = SongTimeline (getWidth(), state.numerator, state.denominator, line.viewStart);
    follow();
    lanes->update (scroll.getHeight());
}

void SongView::follow()
{
    // During a drag dragTo() owns the view start; following here would pull the view away from the
    // pointer.
    if (dragging)
        return;
    // Listening back counts as stopped, so the view holds still until the position reaches its
    // last bar, whereas playback recomputes the view start on each call.
    const auto listening = state.listenPpq >= 0.0 && ! state.playing;
    const auto position = listening ? state.listenPpq : state.playing ? state.currentPpq : state.startPpq;
    line.viewStart = line.followed (position, ! state.playing);
}

// --- Painting

void SongView::paint (juce::Graphics& g)
{
    const auto m = mainMixHeight();
    paintGrid (g, m);
    // The grid is drawn before this clip because its labels sit in the gutter. A loop that starts
    // left of the view would otherwise run across them.
    juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (SongTimeline::gutter + 1, 0, getWidth(), getHeight());
    paintLoopAndClicks (g, m);
    paintMainMix (g, m);
}

void SongView::paintGrid (juce::Graphics& g, int m) const
{
    const auto& c = colours();
    g.setFont (faces->mono (10.0f, 1));
    // Rounded, not truncated, since the division can land just under a whole number. In 4/4 a view
    // start of 8 gives index 2, and the first label reads 3.
    const auto firstBar = (int) std::lround (line.viewStart / line.barLength);
    for (int i = 0; i < line.bars; ++i)
    {
        const auto x = line.x (line.viewStart + i * line.barLength);
        g.setColour (c.rule);
        // 48 + m + 30 is 78 + m, the bottom edge of the main mix. The loop's edges end there too,
        // at 27 + m + 51.
        g.fillRect (x, (float) topOfClicks, 1.0f, (float) m + 30);
        g.setColour (c.ink);
        g.drawText (juce::String (firstBar + i + 1), juce::Rectangle<float> (x + 3, (float) topOfBars, 40, 22),
                    juce::Justification::centredLeft, false);
    }
    g.setColour (c.ink);
    g.fillRect (0, topOfBars, getWidth(), 1);
    g.fillRect (0, topOfClicks, getWidth(), 1);
    g.setColour (c.rule);
    g.fillRect (0, topOfMainMix, getWidth(), 1);

    g.setColour (c.inkSoft);
    g.setFont (song::labelFont (*faces, 11.0f));
    g.drawText ("SONG", 16, topOfBars, 80, 22, juce::Justification::centredLeft, false);
    g.setFont (faces->sans (13.0f, 0));
    g.setColour (state.metronomeOn ? c.ink : c.inkFaint);
    g.drawText ("Click", 16, topOfClicks, 60, 30, juce::Justification::centredLeft, false);
    g.setColour (mainMixOn() ? c.ink : c.inkFaint);
    g.drawText ("Main mix", 16, topOfMainMix, 70, m, juce::Justification::centredLeft, false);
}

void SongView::paintLoopAndClicks (juce::Graphics& g, int m) const
{
    const auto& c = colours();
    if (state.loopLengthPpq > 0.0)
    {
        const auto xs = line.x (state.loopStartPpq);
        const auto xe = line.x (state.loopStartPpq + state.loopLengthPpq);
        g.setColour (c.ink.withAlpha (0.08f));
        g.fillRect (xs, 27.0f, xe - xs, 21.0f);
        g.setColour (c.ink);
        g.fillRect (xs, 27.0f, xe - xs, 3.0f);
        g.setColour (c.ink.withAlpha (0.35f));
        g.fillRect (xs, 27.0f, 1.0f, (float) m + 51);
        g.fillRect (xe, 27.0f, 1.0f, (float) m + 51);
    }

    g.setColour (state.metronomeOn ? c.ink : c.rule);
    // One click per beat of the meter: in 6/8 that is every half quarter note.
    const auto beat = 4.0 / std::max (state.denominator, 1);
    for (auto p = line.viewStart; p < line.viewStart + line.visibleLength(); p += beat)
    {
        // Repeated adding can leave p just short of a bar line, where the remainder would be
        // nearly a whole bar. The nudge lifts it over, so the remainder is near 0 and the click is
        // drawn tall.
        const auto downbeat = std::fmod (p + 0.000001, line.barLength) < 0.001;
        g.fillRect (line.x (p), downbeat ? 52.0f : 58.0f, 1.4f, downbeat ? 22.0f : 10.0f);
    }
}

void SongView::paintMainMix (juce::Graphics& g, int m) const
{
    if (! state.hasMainMixPeaks)
        return;
    const auto& c = colours();
    const auto centre = m / 2 + topOfMainMix;
    g.setColour (c.rule);
    for (int x = SongTimeline::gutter + 1; x < getWidth(); x += 3)
    {
        const auto from = (int) std::floor (line.ppqAt (x) * peakTicksPerQuarter);
        const auto to = (int) std::floor (line.ppqAt (x + 3) * peakTicksPerQuarter);
        const auto it = state.mainMixPeaks.lower_bound (from);
        // Dashes the centre line where no peak is stored, using the same 3-px steps as the
        // waveform. The parity test skips every second step: x 141 gives 47 and is left out, 144
        // gives 48 and is drawn.
        if ((it == state.mainMixPeaks.end() || it->first > to) && (x / 3) % 2 == 0)
            g.fillRect (x, centre, 3, 1);
    }

    g.setColour (mainMixOn() ? c.ink : c.inkFaint.withAlpha (0.6f));
    const auto last = drawWave (g, line, state.mainMixPeaks, SongTimeline::gutter, getWidth(), (float) centre,
                                (float) m / 2 - 6, 1.0f);
    // With no bars drawn, last is the gutter's x, so the caption begins right beside the labels.
    // It needs 120 px after the last bar and is left out otherwise.
    if (last < getWidth() - 120)
    {
        g.setColour (c.inkFaint);
        g.setFont (faces->mono (10.0f, 1));
        g.drawText ("not played yet", std::max (last + 12, 148), m + 58, 120, 16, juce::Justification::centredLeft, false);
    }
}

void SongView::paintOverChildren (juce::Graphics& g)
{
    const auto& c = colours();
    g.setColour (c.ink);
    g.fillRect (0, scroll.getY(), getWidth(), 1);
    g.fillRect (SongTimeline::gutter, topOfBars, 1, getHeight() - topOfBars);
    scroll.paintThumb (g, getWidth());

    juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (SongTimeline::gutter - 1, 0, getWidth(), getHeight());
    paintPlayheads (g);
}

void SongView::paintPlayheads (juce::Graphics& g) const
{
    const auto& c = colours();
    const auto barOf = [this] (double ppq) { return juce::String (status::barAt (ppq, state.numerator, state.denominator)); };
    // A dropped position still counts as moving, so the marker keeps its drag colours until the
    // next state arrives.
    const auto moving = dragging || droppedPpq >= 0.0;
    const auto dot = juce::String (juce::CharPointer_UTF8 ("\xc2\xb7 "));
    if (! state.playing)
    {
        const auto marker = markerPpq();
        g.setColour (moving ? c.signal : c.ink);
        g.fillRect (line.x (marker), (float) topOfBars, 2.0f, (float) getHeight() - topOfBars);
        paintFlag (g, line.x (marker), "STOPPED " + dot + "BAR " + barOf (marker), moving ? c.signal : c.ink,
                   moving ? c.pitch : c.paper);
        return;
    }

    // While playing, the marker being moved and the current playhead are both drawn, the playhead
    // last and so on top.
    if (moving)
    {
        g.setColour (c.signal);
        g.fillRect (line.x (markerPpq()), (float) topOfBars, 2.0f, (float) getHeight() - topOfBars);
        paintFlag (g, line.x (markerPpq()), "FROM BAR " + barOf (markerPpq()), c.signal, c.pitch);
    }
    else if (std::abs (line.x (state.currentPpq) - line.x (state.startPpq)) > 60.0f)
    {
        // Shown only when the playhead is more than 60 px away, since the two flags share one row
        // and would overlap.
        g.setColour (c.signal);
        g.fillRect (line.x (state.startPpq), (float) topOfBars, 2.0f, 22.0f);
        paintFlag (g, line.x (state.startPpq), "START", c.signal, c.pitch);
    }
    g.setColour (c.ink);
    g.fillRect (line.x (state.currentPpq), (float) topOfBars, 2.0f, (float) getHeight() - topOfBars);
    paintFlag (g, line.x (state.currentPpq),
               (state.takeOn ? "BAR " : "PLAYING " + dot + "BAR ") + barOf (state.currentPpq), c.ink, c.paper);
}

void SongView::paintFlag (juce::Graphics& g, float x, const juce::String& text, juce::Colour box, juce::Colour ink) const
{
    const auto font = faces->mono (10.0f, 2);
    // The extra 10 px leave 5 on each side of the centred text. The box spans y 8 to 24, just
    // above the ruler's line at 26.
    const auto area = juce::Rectangle<float> (x, 8.0f, font.getStringWidthFloat (text) + 10.0f, 16.0f);
    g.setColour (box);
    g.fillRect (area);
    g.setColour (ink);
    g.setFont (font);
    g.drawText (text, area, juce::Justification::centred, false);
}

int drawWave (juce::Graphics& g, const SongTimeline& line, const PeakMap& peaks, int x0, int x1, float centre,
              float halfHeight, float gain, float floor)
{
    auto last = x0;
    for (const auto& column : waveColumns (line, peaks, x0, x1, floor))
    {
        // Capping at 1 keeps a raised peak within halfHeight, and the minimum keeps silence
        // visible as a 2-px bar. With a half height of 20, a peak of 0.5 at gain 2 reaches 20, and
        // 0.01 at gain 1 becomes 1.
        const auto h = std::max (std::min (column.peak * gain, 1.0f) * halfHeight, 1.0f);
        g.fillRect ((float) column.x, centre - h, 1.6f, 2.0f * h);
        last = column.x;
    }
    return last;
}

// --- Dragging the playhead

bool SongView::mayDrag() const noexcept { return state.canControlPlayback && ! state.takeOn; }

double SongView::markerPpq() const noexcept
{
    // The order matters: the live drag wins over a dropped position, which wins over the state's
    // start. Any value below 0 in droppedPpq means none is held.
    return dragging ? dragPpq : droppedPpq >= 0.0 ? droppedPpq : state.startPpq;
}

void SongView::mouseMove (const juce::MouseEvent& e)
{
    // Converted because an event may carry coordinates relative to another component, such as a
    // child that forwards it.
    const auto x = e.getEventRelativeTo (this).x;
    if (! mayDrag() || x <= SongTimeline::gutter)
        return setMouseCursor (juce::MouseCursor::NormalCursor);
    const auto nearMarker = std::abs ((float) x - line.x (markerPpq())) <= 6.0f;
    setMouseCursor (nearMarker ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::PointingHandCursor);
}

void SongView::mouseDown (const juce::MouseEvent& e)
{
    const auto x = e.getEventRelativeTo (this).x;
    if (! mayDrag() || x <= SongTimeline::gutter)
        return;
    dragging = true;
    lastDragX = x;
    dragPpq = line.snap (x);
    // The timer calls dragTo() even without mouse movement, so a press held near an edge starts to
    // scroll after 90 ms.
    startTimer (dragRepeatMs);
    repaint();
}

void SongView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        dragTo (e.getEventRelativeTo (this).x);
}

// The pointer resting at an edge keeps the view scrolling a bar at a time.
void SongView::timerCallback()
{
    if (dragging)
        dragTo (lastDragX);
}

void SongView::dragTo (int x)
{
    // Remembered for the timer. The view shifts before the snap below, so the marker is placed by
    // the bars now under the pointer; the left limit of 164 is the gutter plus 24 px, like the
    // right margin.
    lastDragX = x;
    if (x > getWidth() - 24)
        line.viewStart += line.barLength;
    else if (x < 164)
        line.viewStart = std::max (line.viewStart - line.barLength, 0.0);
    // Holding x inside the timeline lets a pointer outside the view still pick a bar at its edge.
    dragPpq = line.snap (juce::jlimit (SongTimeline::gutter + 1, getWidth() - 1, x));
    lanes->repaint();
    repaint();
}

void SongView::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    stopTimer();
    // Set before dragging ends, so markerPpq() gives the same place throughout, and before the
    // callback, so a setState() made from it can clear the value. In 4/4 a drop at 16 quarter
    // notes reports bar 5.
    droppedPpq = dragPpq;
    dragging = false;
    if (onMovePlayhead)
        onMovePlayhead ((int) std::lround (dragPpq / line.barLength) + 1);
    repaint();
}

} // namespace ln
