// How the lanes draw: the header, each row's bar lines, names and waveforms, and the tracks.

#include "ui/Palette.h"
#include "ui/SongDrawing.h"
#include "ui/SongLanes.h"
#include "ui/StatusTexts.h"

namespace ln
{

namespace
{
    constexpr int headerHeight = song::lanesHeaderHeight;
    constexpr int trackRowHeight = song::trackRowHeight;
    // Passed to drawWave for the producer's tracks only; the takes' call leaves that argument out.
    constexpr float trackWaveFloor = 0.06f;

    const paper::Palette& colours() { return paper::palette(); }

    // Has a space before the dot but none after, so the text that follows brings its own. The
    // bytes are UTF-8 and must be wrapped as such, since a plain char pointer is taken as ASCII by
    // juce::String.
    juce::String middleDot() { return juce::String (juce::CharPointer_UTF8 (" \xc2\xb7")); }

    void drawLabel (juce::Graphics& g, const paper::Faces& faces, float height, const juce::String& text,
                    juce::Rectangle<int> area, juce::Justification justification)
    {
        song::drawLabel (g, song::labelFont (faces, height), text, area, justification);
    }
}

// Draws what lies beneath the child buttons, which JUCE paints afterwards on top. Titles of takes
// with several passes, the tracks header and the listen and mute buttons come from those children.
void SongView::Lanes::paint (juce::Graphics& g)
{
    paintHeader (g);
    // A long session has many more lanes than are in view, and their waveforms are the dear part.
    const auto inView = g.getClipBounds().getVerticalRange();
    // The extra pixel keeps a row that just touches the clip: one from 60 to 100 still counts when
    // the clip starts at 100.
    for (const auto& row : laidOut)
        if (inView.intersects ({ row.y, row.y + row.height + 1 }))
            paintRow (g, row);
    paintBarLines (g, rowsBottom, getHeight() - rowsBottom - tracksHeight (view.viewState(), tracksOpen()));
    paintTracks (g);
}

void SongView::Lanes::paintHeader (juce::Graphics& g) const
{
    const auto& c = colours();
    const auto& state = view.viewState();
    g.setColour (c.ink);
    g.setFont (faces->sans (13.0f, 2));
    g.drawText ("Takes", 16, 0, 60, headerHeight, juce::Justification::centredLeft, false);
    // The mono face has no round dot: the mark during a take is drawn.
    g.setColour (state.takeOn ? c.signal : c.inkFaint);
    // During a take the label's right edge moves from 128 to 118, leaving 4 pixels before the dot,
    // which spans 122 to 128.
    const auto dotRoom = state.takeOn ? 10 : 0;
    drawLabel (g, *faces, 10.0f, "MIC", { 80, 0, 48 - dotRoom, headerHeight }, juce::Justification::centredRight);
    if (state.takeOn)
        g.fillEllipse (128.0f - 6.0f, headerHeight / 2.0f - 3.0f, 6.0f, 6.0f);

    // Entries are passes, so a take can have several. Comparing with the last number only counts
    // takes correctly as long as a take's entries are next to each other: 1, 1, 2 gives two takes.
    // A single take gets no caption.
    std::vector<int> takeNumbers;
    for (const auto& entry : state.takes)
        if (takeNumbers.empty() || takeNumbers.back() != entry.takeNumber)
            takeNumbers.push_back (entry.takeNumber);
    const auto caption = takeNumbers.size() >= 2 ? juce::String ((int) takeNumbers.size()) + " takes" + middleDot() + " newest on top"
                         : takeNumbers.empty()   ? juce::String ("One lane per take")
                                                 : juce::String();
    g.setColour (c.inkSoft);
    drawLabel (g, *faces, 10.0f, caption, { 152, 0, 260, headerHeight }, juce::Justification::centredLeft);
}

void SongView::Lanes::paintBarLines (juce::Graphics& g, int top, int height) const
{
    // Content that exactly fills the component leaves paint nothing to fill, and the height comes
    // out as zero.
    if (height <= 0)
        return;
    const auto& line = view.timeline();
    g.setColour (colours().rule);
    // The lines count from the left edge of the view: a viewStart of 16 with bars 4 long gives
    // lines at 16, 20, 24 and so on.
    for (int i = 0; i < line.bars; ++i)
        g.fillRect (line.x (line.viewStart + i * line.barLength), (float) top, 1.0f, (float) height);
}

void SongView::Lanes::paintRow (juce::Graphics& g, const LaneRow& row) const
{
    const auto& c = colours();
    const auto& state = view.viewState();
    const auto& line = view.timeline();
    // The bar lines go down first so that the waveforms cover them.
    paintBarLines (g, row.y, row.height);
    g.setColour (c.rule);
    g.fillRect (0, row.y + row.height - 1, getWidth(), 1);

    // An armed take has no entry yet, so its number comes from the state. This and the empty row
    // must return before row.index is used to look up a take.
    if (row.kind == LaneRow::Kind::armed)
    {
        g.setColour (c.ink);
        g.setFont (faces->sans (13.0f, 2));
        g.drawText ("Take " + status::twoDigits (state.takeNumber), 32, row.y, 100, row.height, juce::Justification::centredLeft, false);
        g.setColour (c.signal);
        drawLabel (g, *faces, 10.0f, state.countingIn ? "Count-in" : "Armed" + middleDot() + " starts with the beat",
                   { 152, row.y, 300, row.height }, juce::Justification::centredLeft);
        return;
    }
    if (row.kind == LaneRow::Kind::empty)
        return;

    // The index refers to the takes the rows were laid out from, so update has to run when the
    // takes change, before the next paint.
    const auto& entry = state.takes[(size_t) row.index];
    const auto current = isCurrent (row.index);
    const auto pass = row.kind == LaneRow::Kind::pass;
    // A take with more than one pass gets no text here, because its fold button draws the title
    // and the number of passes.
    if (pass)
    {
        g.setColour (current ? c.ink : c.inkSoft);
        g.setFont (faces->sans (12.5f, 0));
        g.drawText ("Pass " + juce::String (entry.passNumber), 46, row.y, 54, row.height, juce::Justification::centredLeft, false);
    }
    else if (row.count == 1)
    {
        g.setColour (c.ink);
        g.setFont (faces->sans (13.0f, current ? 2 : 0));
        g.drawText (takeTitle (row.index), 32, row.y, 68, row.height, juce::Justification::centredLeft, false);
    }

    // Keeps the waveforms and the playback line out of the gutter, where the names and buttons
    // are. It must come after the text above, which would otherwise be clipped away.
    juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (SongTimeline::gutter + 1, row.y, getWidth(), row.height);
    g.setColour (current ? c.signal : c.ink.withAlpha (pass ? 0.55f : 0.72f));
    const auto centre = (float) row.y + (float) row.height / 2.0f;
    // Spans entirely out of view are skipped: with 16 to 48 visible, a span from 8 to 16 is left
    // out and one from 12 to 20 is drawn. The right edge is rounded up, so 200.3 becomes 201 and
    // the last part pixel isn't lost.
    for (const auto& span : entry.spans)
        if (span.end > line.viewStart && span.start < line.viewStart + line.visibleLength())
            drawWave (g, line, entry.peaks, (int) line.x (span.start), (int) std::ceil (line.x (span.end)), centre,
                      (float) row.height / 2.0f - 6.0f, takeWaveGain (entry));

    // A negative position means there is none to show. The line is also left out while it lies in
    // or before the gutter.
    if (state.listenTakeIndex == row.index && state.listenPpq >= 0.0 && line.x (state.listenPpq) > SongTimeline::gutter)
    {
        g.setColour (c.signal);
        g.fillRect (line.x (state.listenPpq), (float) row.y + 2, 2.0f, (float) row.height - 4);
    }
}

void SongView::Lanes::paintTracks (juce::Graphics& g) const
{
    const auto& c = colours();
    const auto& state = view.viewState();
    if (state.tracks.empty())
        return;
    // The line above the tracks is drawn even when they are folded away.
    g.setColour (c.ink);
    g.fillRect (0, rowsBottom, getWidth(), 1);
    if (! tracksOpen())
        return;

    for (size_t i = 0; i < state.tracks.size(); ++i)
    {
        const auto& track = state.tracks[i];
        // Must agree with placeTracks, which sets the mute buttons from the same numbers. With
        // rowsBottom at 300, the third track's row starts at 380 and its button at 384.
        const auto y = rowsBottom + headerHeight + trackRowHeight * (int) i;
        paintBarLines (g, y, trackRowHeight);
        // A colour stored without an alpha byte would be fully transparent, so it is made opaque
        // here.
        g.setColour (juce::Colour (track.colour).withAlpha (1.0f));
        g.fillRect (16, y + 6, 3, 14);
        g.setColour (track.muted ? c.inkFaint : c.ink);
        g.setFont (faces->sans (12.5f, 0));
        g.drawText (track.name, 25, y, 75, trackRowHeight, juce::Justification::centredLeft, true);

        // Peaks are found by track name, so tracks that share a name show the same waveform. A
        // track without peaks still gets its name and bar lines.
        const auto peaks = state.trackPeaks.find (track.name);
        if (peaks == state.trackPeaks.end())
            continue;
        // The clip ends with each pass of the loop. If it lasted longer, the next track's name and
        // colour mark, left of the gutter's edge, would not be drawn.
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (SongTimeline::gutter + 1, y, getWidth(), trackRowHeight);
        g.setColour (track.muted ? c.rule : c.inkSoft);
        drawWave (g, view.timeline(), peaks->second, SongTimeline::gutter, getWidth(), (float) y + 13, 8.0f, 1.0f, trackWaveFloor);
    }
}

} // namespace ln
