/*
 * Draws the laid-out rows and turns pointer releases into requests on the sheet's callbacks. Takes
 * are read from the sheet's state through row indices, so the rows must be regrouped whenever that
 * state changes. The controls' places come from hitAreas for both painting and hit testing, which
 * keeps what is drawn and what is hit together. Deleting takes two releases: the first stores the
 * take's name as pending, the second raises the request.
 */
#include "ui/TakesSheetList.h"

#include "ui/PageTools.h"
#include "ui/Palette.h"

#include <cmath>

namespace ln
{
namespace
{
    using pages::raise;

    const paper::Palette& colours() { return paper::palette(); }

    // A control is hit a little beside its text too, never above or below its row.
    bool hits (juce::Rectangle<int> area, juce::Point<int> at)
    {
        // The extra 6 pixels never make two controls overlap: in a list 800 wide the download link
        // is hit up to 734 and the remove control from 738.
        return at.x >= area.getX() - 6 && at.x < area.getRight() + 6 && at.y >= area.getY() && at.y < area.getBottom();
    }
} // namespace

TakesSheet::List::List (TakesSheet& owner) : sheet (owner), faces (paper::Faces::get()) {}

void TakesSheet::List::update()
{
    // Rows hold indices into the state's takes, so old ones may point at other takes or past the
    // end. The pending delete is kept by name and stays with its take when the order changes.
    laidOut = cloudtakes::rows (sheet.viewState().cloudTakes);
    // An empty list gives -1, the value for no row.
    hoverRow = std::min (hoverRow, (int) laidOut.size() - 1);
    repaint();
}

int TakesSheet::List::contentBottom() const { return laidOut.empty() ? 0 : laidOut.back().bottom(); }

// Only for a take's row: a header's entry is -1, which the cast would turn into a huge index. The
// reference points into the sheet's state and lasts no longer than that state's takes.
const CloudTake& TakesSheet::List::takeOf (const cloudtakes::Row& row) const
{
    return sheet.viewState().cloudTakes[(size_t) row.entry];
}

juce::Font TakesSheet::List::linkFont() const { return faces->mono (11.0f, 1).withExtraKerningFactor (0.06f); }

int TakesSheet::List::linkWidth (const juce::String& text) const { return pages::widthOf (linkFont(), text.toUpperCase()); }

// Headers and takes being deleted have no controls. A take awaiting confirmation has exactly two,
// delete before cancel, and paintConfirmation relies on that order. Other takes have remove, and
// download as well while they are neither local nor on their way.
std::vector<TakesSheet::List::Area> TakesSheet::List::hitAreas (const cloudtakes::Row& row) const
{
    if (row.isSong())
        return {};
    const auto& take = takeOf (row);
    const auto& s = sheet.viewState();
    const auto w = getWidth(), y = row.y, h = row.height;
    if (s.deleting.contains (take.name))
        return {};
    if (take.name == pendingDelete)
    {
        // Laid out from the right edge inwards. At a width of 800, with words 40 and 42 wide,
        // "Delete" spans 728 to 768 and "Cancel" 662 to 704.
        const juce::Rectangle<int> confirm (w - linkWidth ("Delete") - 32, y, linkWidth ("Delete"), h);
        const auto cancelWidth = linkWidth ("Cancel");
        return { { "delete", confirm }, { "cancel", { confirm.getX() - cancelWidth - 24, y, cancelWidth, h } } };
    }
    std::vector<Area> areas { { "remove", { w - 56, y, 24, h } } };
    if (! take.local && ! s.downloading.contains (take.name))
        areas.push_back ({ "download", { w - linkWidth ("Download") - 72, y, linkWidth ("Download"), h } });
    return areas;
}

// Rows touch, and each owns its top edge but not its bottom one: with a header of 58 first, y 57
// is the header and y 58 the first take. Below the last row the answer is -1.
int TakesSheet::List::rowAt (juce::Point<int> at) const
{
    for (size_t i = 0; i < laidOut.size(); ++i)
        if (at.y >= laidOut[i].y && at.y < laidOut[i].bottom())
            return (int) i;
    return -1;
}

juce::String TakesSheet::List::controlAt (int rowIndex, juce::Point<int> at) const
{
    // Lets callers pass rowAt's -1 straight in. An empty key means the pointer is on no control.
    if (! juce::isPositiveAndBelow (rowIndex, (int) laidOut.size()))
        return {};
    for (const auto& area : hitAreas (laidOut[(size_t) rowIndex]))
        if (hits (area.bounds, at))
            return area.key;
    return {};
}

// --- Pointer

void TakesSheet::List::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.getPosition());
    const auto key = controlAt (row, e.getPosition());
    // Repaints only when the row or the control under the pointer changes, not on every move.
    if (row == hoverRow && key == hoverKey)
        return;
    hoverRow = row;
    hoverKey = key;
    const auto onTake = row >= 0 && ! laidOut[(size_t) row].isSong();
    setMouseCursor (onTake ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void TakesSheet::List::mouseExit (const juce::MouseEvent&)
{
    hoverRow = -1;
    hoverKey = {};
    repaint();
}

void TakesSheet::List::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag is not a click, so it must not start or delete anything.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    // Looked up afresh instead of taken from hoverRow, which may be out of date once the rows were
    // regrouped.
    const auto row = rowAt (e.getPosition());
    if (row < 0 || laidOut[(size_t) row].isSong())
        return;
    released (controlAt (row, e.getPosition()), takeOf (laidOut[(size_t) row]));
    repaint();
}

void TakesSheet::List::released (const juce::String& key, const CloudTake& take)
{
    // Copied: a callback may change the state the take lives in.
    const auto name = take.name;
    // A single download uses the same callback as "Download all", with a list of one name.
    if (key == "download")
        return raise (sheet.onDownloadAll, juce::StringArray (name));
    if (key == "remove")
    {
        // Only one take can be pending, so asking about another one withdraws the first question.
        pendingDelete = name;
        return;
    }
    // Must be tested before the cancel case below, whose name comparison also holds for the
    // pending take and would swallow the confirmation.
    if (key == "delete")
    {
        pendingDelete = {};
        return raise (sheet.onDeleteCloudTake, name);
    }
    // While the question is open, a release anywhere else on that row withdraws it instead of
    // playing the take.
    if (key == "cancel" || name == pendingDelete)
    {
        pendingDelete = {};
        return;
    }
    raise (sheet.onPlayCloudTake, name);
}

// --- Painting

void TakesSheet::List::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    for (size_t i = 0; i < laidOut.size(); ++i)
    {
        const auto& row = laidOut[i];
        // Rows outside the area being redrawn are skipped, so scrolling a long list stays cheap.
        if (! clip.intersects (juce::Rectangle<int> (0, row.y, getWidth(), row.height)))
            continue;
        if (row.isSong())
            paintSong (g, row);
        else
            paintTake (g, (int) i);
    }
}

void TakesSheet::List::paintSong (juce::Graphics& g, const cloudtakes::Row& row) const
{
    const auto& p = colours();
    const auto w = getWidth(), bottom = row.bottom();
    const auto count = status::countOf (row.count, "take");
    const auto countWidth = (int) std::ceil (faces->labelWidth (count));
    const auto titleFont = faces->sans (16.0f, 2);
    // A long title is cut so that the count still fits: at the limit the count's box ends at w -
    // 32, level with the end of the rule below.
    const auto titleWidth = std::min (pages::widthOf (titleFont, row.title) + 2, w - 80 - countWidth);
    g.setColour (p.ink);
    g.setFont (titleFont);
    g.drawText (row.title, 32, bottom - 34, titleWidth, 22, juce::Justification::centredLeft, true);
    g.setColour (p.inkSoft);
    faces->drawLabel (g, count, { 32 + titleWidth + 14, bottom - 34, countWidth + 2, 22 },
                      juce::Justification::centredLeft);
    g.setColour (p.ink);
    g.fillRect (32, bottom - 1, w - 64, 1);
}

void TakesSheet::List::paintTake (juce::Graphics& g, int rowIndex) const
{
    const auto& p = colours();
    const auto& s = sheet.viewState();
    const auto& row = laidOut[(size_t) rowIndex];
    const auto& take = takeOf (row);
    const auto w = getWidth(), y = row.y, h = row.height;
    if (rowIndex == hoverRow)
    {
        g.setColour (p.ink.withAlpha (0.04f));
        g.fillRect (24, y, w - 48, h - 1);
    }
    paintPlayDisc (g, take, (float) y + (float) h / 2.0f);
    g.setColour (p.ink);
    g.setFont (faces->sans (13.0f, 1));
    g.drawText ("Take " + status::twoDigits (take.take), 72, y, 80, h, juce::Justification::centredLeft, true);

    // The question takes the place of the detail, the date and the status, which would share its
    // space.
    if (take.name == pendingDelete)
        paintConfirmation (g, take, row);
    else
    {
        const auto active = take.name == s.cloudPlaying || take.name == s.cloudLoading;
        g.setColour (active ? p.ink : p.inkSoft);
        g.setFont (faces->mono (11.5f, 1));
        g.drawText (cloudtakes::detail (take, s), 156, y, 150, h, juce::Justification::centredLeft, true);
        // On a narrow list the date gives way. At 600 it gets 88 pixels, from 310 to 398, just
        // short of the status column at 408.
        if (w >= 600)
        {
            g.setColour (p.inkFaint);
            g.setFont (faces->mono (11.0f, 1));
            g.drawText (cloudtakes::uploadDate (take.uploaded), 310, y, w - 512, h, juce::Justification::centredLeft, true);
        }
        paintStatus (g, take, rowIndex);
    }
    g.setColour (p.rule);
    g.fillRect (32, row.bottom() - 1, w - 64, 1);
}

void TakesSheet::List::paintPlayDisc (juce::Graphics& g, const CloudTake& take, float cy) const
{
    const auto& p = colours();
    const auto& s = sheet.viewState();
    g.setColour (take.name == s.cloudLoading ? p.inkFaint : p.ink);
    if (take.name == s.cloudPlaying)
    {
        g.fillEllipse (32.0f, cy - 13.0f, 26.0f, 26.0f);
        g.setColour (p.paper);
        g.fillRect (41.0f, cy - 4.0f, 8.0f, 8.0f);
        return;
    }
    // The half-pixel inset keeps the one-pixel outline inside the same 26-pixel circle that the
    // filled disc covers.
    g.drawEllipse (32.5f, cy - 12.5f, 25.0f, 25.0f, 1.0f);
    juce::Path triangle;
    triangle.addTriangle (42.5f, cy - 5.0f, 42.5f, cy + 5.0f, 51.0f, cy);
    g.fillPath (triangle);
}

void TakesSheet::List::paintStatus (juce::Graphics& g, const CloudTake& take, int rowIndex) const
{
    const auto& p = colours();
    const auto& row = laidOut[(size_t) rowIndex];
    const auto& s = sheet.viewState();
    // The status column runs from w - 192 to w - 32. "Deleting..." may fill it, as that row has no
    // remove control; the other labels stop at w - 72, where the download link also ends.
    const auto x0 = getWidth() - 192, y = row.y, h = row.height;
    const auto right = juce::Justification::centredRight;
    if (s.deleting.contains (take.name))
    {
        g.setColour (p.inkSoft);
        return faces->drawLabel (g, "Deleting...", { x0, y, 160, h }, right);
    }
    if (take.local || s.downloading.contains (take.name))
    {
        g.setColour (take.local ? p.inkFaint : p.inkSoft);
        faces->drawLabel (g, take.local ? "Downloaded" : "Downloading...", { x0, y, 120, h }, right);
    }
    for (const auto& area : hitAreas (row))
    {
        if (area.key == "download")
            paintLink (g, "Download", area.bounds, p.ink);
        if (area.key == "remove")
            paintRemove (g, area.bounds, rowIndex == hoverRow && hoverKey == "remove");
    }
}

void TakesSheet::List::paintConfirmation (juce::Graphics& g, const CloudTake& take, const cloudtakes::Row& row) const
{
    const auto& p = colours();
    const auto areas = hitAreas (row);
    if (areas.size() < 2)
        return;   // being deleted already: nothing to confirm
    const auto& confirm = areas[0].bounds;
    const auto& cancel = areas[1].bounds;
    g.setColour (p.ink);
    g.setFont (faces->sans (12.5f, 0));
    // The question ends 24 pixels before "Cancel" and may be squeezed to nine tenths of its width
    // to fit on one line.
    g.drawFittedText (cloudtakes::deleteQuestion (take), { 156, row.y, cancel.getX() - 180, row.height },
                      juce::Justification::centredLeft, 1, 0.9f);
    paintLink (g, "Cancel", cancel, p.ink);
    paintLink (g, "Delete", confirm, p.signal);
}

void TakesSheet::List::paintLink (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                  juce::Colour colour) const
{
    g.setColour (colour);
    g.setFont (linkFont());
    // Upper case here as in linkWidth, or the text would not match the measured area and its
    // underline.
    g.drawText (text.toUpperCase(), area, juce::Justification::centredRight, false);
    g.fillRect (area.getX(), area.getY() + area.getHeight() / 2 + 7, area.getWidth(), 1);
}

void TakesSheet::List::paintRemove (juce::Graphics& g, juce::Rectangle<int> area, bool pointedAt) const
{
    const auto& p = colours();
    // Shifted 6 pixels right of the area's centre, which brings the cross close to the right
    // margin while the area around it stays easy to hit.
    const auto box = juce::Rectangle<float> (9.0f, 9.0f).withCentre (area.getCentre().toFloat().translated (6.0f, 0.0f));
    g.setColour (pointedAt ? p.ink : p.inkFaint);
    g.drawLine ({ box.getTopLeft(), box.getBottomRight() }, 1.4f);
    g.drawLine ({ box.getTopRight(), box.getBottomLeft() }, 1.4f);
}
} // namespace ln
