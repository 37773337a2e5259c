/*
 * Turns the window size and a few measured text widths into the rectangles of the header, the join
 * page and the session page. It keeps no state, so calls may come in any order and equal input
 * gives equal bounds. On the join page the controls and the painted parts both build on
 * joinColumns(), which keeps them aligned as the page scales. The session page uses fixed offsets
 * from the window's edges, and voiceMeters() and clearOf() share out the band between meters and
 * text.
 */
#include "ui/MainLayout.h"

#include <cmath>

namespace ln::layout
{
namespace
{
    constexpr int designWidth = 784;
    constexpr int footerHeight = 34;

    // The session page's rows, top to bottom: the band under the header, the control row, the transport row.
    constexpr int bandHeight = 64, bandBottom = headerHeight + bandHeight;
    // Each bottom is the y of a one-pixel rule, so a row's content starts one pixel after the rule
    // above it.
    constexpr int controlRowBottom = 157, transportRowBottom = 206;

    // Used for both the card's buttons and its painted parts, so they move together.
    int inviteCardTop (const JoinColumns& c) { return c.y (307, 39); }

    JoinRow joinRow (const JoinColumns& c, float designTop)
    {
        // Scales the row's centre but not its 36 px boxes. For designTop 90 at scale 1.3 and top 0
        // the boxes start at 140.4 - 18, rounded to 122, and the rule lies at 164.
        const auto y = c.y (designTop + 18.0f, 18.0f);
        return { { c.rightX, y, 120, 36 }, { c.rightX + 100, y, c.rightW - 100, 36 },
                 { c.rightX, c.y (designTop + 36.0f), c.rightW, 1 } };
    }
} // namespace

juce::Rectangle<float> wordmarkArea() { return { 16.0f, 9.0f, 200.0f, 25.0f }; }

// Covers the whole corner of the header, not just wordmarkArea(): (5, 40) counts, x 200 does not.
bool onWordmark (juce::Point<int> p) { return p.x < 200 && p.y < headerHeight; }

juce::Rectangle<int> headerRule (int width) { return { 0, headerHeight - 1, width, 1 }; }

Header header (float wordmarkEnd, float titleLimit, float titleTextWidth, float artistTextWidth, int pillTextWidth)
{
    Header h;
    h.titleX = wordmarkEnd + 12.0f;
    // The reserve is the pill's own width, its text plus 36, and the 14 px gap before it.
    const auto pillReserve = pillTextWidth > 0 ? (float) pillTextWidth + 50.0f : 0.0f;
    const auto width = juce::jmin (titleTextWidth + 2.0f, titleLimit - pillReserve - h.titleX);
    // A title that would be narrower than the artist text plus 2 is dropped. titleWidth then stays
    // at -14, and pillX comes out at wordmarkEnd + 12, just where the title would have begun.
    if (width >= artistTextWidth + 2.0f)
        h.titleWidth = width;
    h.pillX = wordmarkEnd + h.titleWidth + 26.0f;
    h.pillWidth = pillTextWidth > 0 ? (float) pillTextWidth + 36.0f : 0.0f;
    return h;
}

float titleLimit (int width, bool inSession, float wordmarkEnd, float connectionLineWidth)
{
    // In a session the connection line ends 116 px from the right edge, so 132 leaves a 16 px gap.
    // At width 784 with a 200 px line the line starts at 468 and the title stops at 452.
    return inSession ? (float) width - std::ceil (connectionLineWidth) - 132.0f : wordmarkEnd + 132.0f;
}

JoinColumns joinColumns (int width, int height)
{
    JoinColumns c;
    // Each column takes half of the width beyond 784 until it reaches 500. At 784 the columns are
    // 352 and 304 wide, the split is at 416, and leftX 32 and rightX 448 leave 32 px on both sides
    // of each column.
    const int extra = (width - designWidth) / 2;
    c.leftW = extra < 149 ? extra + 352 : 500;
    c.rightW = extra < 197 ? extra + 304 : 500;
    c.splitX = (c.leftW - c.rightW) / 2 + width / 2;
    c.leftX = (c.splitX - c.leftW) / 2;
    c.rightX = c.splitX + (width - c.splitX - c.rightW) / 2;
    // 80 is the header plus the footer. Height 560 gives scale 1 and top 44; from height 704 on
    // the scale stays at 1.3 and only the margins grow.
    c.scale = juce::jlimit (1.0f, 1.3f, (float) (height - 80) / 480.0f);
    c.top = (int) std::floor (((float) height - 471.0f * c.scale) / 2.0f);
    return c;
}

JoinBounds joinBounds (const JoinColumns& c, const JoinWidths& w)
{
    JoinBounds b;
    // Leaves room for the 92 px join button and a 10 px gap; the name field takes the same width
    // so both fields end together.
    const auto fieldWidth = c.leftW - 102;
    b.name = { c.leftX, c.y (164, 18), fieldWidth, 36 };
    b.code = { c.leftX, c.y (236, 20), fieldWidth, 40 };
    b.join = { c.leftX + c.leftW - 92, c.y (236, 20), 92, 40 };
    b.checkTiming = { c.rightX, c.y ((float) w.warningClass + 9, 9), 180, 18 };
    b.audio = { c.rightX, c.y ((float) w.warningClass + 37, 9), 180, 18 };
    // Design height 216 is the middle of the last row in joinDrawing(), which starts at 198; move
    // the two together.
    b.quality = { c.rightX + c.rightW - w.quality - 2, c.y (216, 9), w.quality + 2, 18 };
    const auto card = inviteCardTop (c);
    b.inviteJoin = { c.leftX + c.leftW - 92, card + 24, 80, 30 };
    b.notNow = { c.leftX + 16, card + 54, w.notNow + 4, 16 };
    b.stopInvites = { b.notNow.getRight() + 20, card + 54, w.stopInvites + 4, 16 };
    const auto accountY = c.y ((float) w.accountClass + 9, 9);
    b.account = { c.leftX, accountY, w.account + 4, 18 };
    b.signOut = { c.leftX + w.account + 28, accountY, 90, 18 };
    return b;
}

JoinDrawing joinDrawing (int width, int height)
{
    const auto c = joinColumns (width, height);
    const auto footerTop = height - footerHeight;
    JoinDrawing d;
    d.headerStatus = { width - 216, 0, 200, headerHeight };
    d.divider = { c.splitX, headerHeight, 1, height - 80 };
    d.footerRule = { 0, footerTop, width, 1 };
    d.footer = { 16, footerTop, width - 32, footerHeight };
    d.version = { width - 316, footerTop, 300, footerHeight };

    // The heading grows at 80 percent of the page's rate: scale 1.3 gives 1.24 * 34 = 42.16. Its
    // top rises by the same growth, here 8 px, so its bottom edge stays put relative to the
    // caption below.
    d.headingSize = ((c.scale - 1.0f) * 0.8f + 1.0f) * 34.0f;
    d.heading = { c.leftX, c.y (88, 18) - juce::roundToInt (d.headingSize - 34.0f), c.leftW + 8,
                  juce::roundToInt (d.headingSize + 2.0f) };
    d.nameCaption = { c.leftX, c.y (136, 8), 300, 16 };
    d.codeCaption = { c.leftX, c.y (204, 8), 300, 16 };
    d.beforeYouJoinCaption = { c.rightX, c.y (78, 8), 300, 16 };

    const auto card = inviteCardTop (c);
    d.inviteCard = { c.leftX, card, c.leftW, 78 };
    d.inviteStripe = d.inviteCard.withWidth (3);
    d.inviteCaption = { c.leftX + 16, card + 12, 200, 16 };
    d.inviteName = { c.leftX + 16, card + 28, c.leftW - 120, 24 };
    d.noticeBar = { c.leftX, c.y (285, 17), 3, 34 };
    d.notice = { c.leftX + 10, c.y (285, 19), c.leftW - 10, 38 };

    // The tops are 36 apart, the height joinRow() assumes, so each rule falls on the top of the
    // next row.
    const float rowTops[] = { 90, 126, 162, 198 };
    for (size_t i = 0; i < d.rows.size(); ++i)
        d.rows[i] = joinRow (c, rowTops[i]);
    d.headphoneWarning = { c.rightX, c.y (248), c.rightW, 34 };

    d.accountRule = { c.leftX, c.y (358), c.leftW, 1 };
    d.accountCaption = { c.leftX, c.y (382, 8), c.leftW - 12, 16 };
    d.accountLine = { c.leftX, c.y (396), c.leftW, 34 };
    return d;
}

// Up to 856 px the result grows twice as fast as the window: 784 stays 784, 820 gives 856. Beyond
// that it is the width plus 72, so controls placed from it keep a fixed distance to the right
// edge.
int widened (int width) { return width + juce::jmin (width - designWidth, 72); }

SessionBounds sessionBounds (int width, int height)
{
    SessionBounds b;
    const auto wide = widened (width);
    b.leave = { width - 86, 8, 70, 30 };
    b.record = { width - 116, 63, 100, 30 };
    b.mute = { b.record.getX() - 92, 63, 84, 30 };
    b.headphoneSlider = { 110, 119, 110, 30 };
    b.muteAll = { 234, 123, 80, 22 };
    b.metronome = { wide - 354, 123, 36, 22 };
    b.metronomeSlider = { wide - 308, 119, 86, 30 };
    b.countIn = { wide - 218, 122, 24, 24 };
    b.play = { 16, 167, 88, 30 };
    // 241 is the view's top, 207, plus the footer's 34. Below a window height of 483 the minimum
    // of 242 takes over.
    b.songView = { 0, transportRowBottom + 1, width, juce::jmax (height - 241, 242) };
    b.sessionAudio = { width - 152, height - 26, 136, 18 };
    b.sessionTiming = { b.sessionAudio.getX() - 120, height - 26, 104, 18 };
    return b;
}

SessionDrawing sessionDrawing (int width, int height)
{
    const auto wide = widened (width);
    const auto footerTop = height - footerHeight;
    SessionDrawing d;
    d.headerStatus = { width - 516, 0, 400, headerHeight };
    d.band = { 0, headerHeight, width, bandHeight };
    d.bandFirstLine = { 16, 59, 380, 20 };
    d.bandSecondLine = { 16, 80, 380, 16 };
    const int ruleRows[] = { bandBottom, controlRowBottom, transportRowBottom, footerTop };
    for (size_t i = 0; i < d.rules.size(); ++i)
        d.rules[i] = { 0, ruleRows[i], width, 1 };

    const auto controlRow = bandBottom + 1, controlRowHeight = controlRowBottom - controlRow;
    d.headphonesCaption = { 16, controlRow, 90, controlRowHeight };
    d.metronomeSeparator = { wide - 454, 119, 1, 30 };
    d.metronomeCaption = { wide - 438, controlRow, 80, controlRowHeight };
    d.countInCaption = { wide - 194, controlRow, 120, controlRowHeight };

    const auto transportRow = controlRowBottom + 1, transportRowHeight = transportRowBottom - transportRow;
    d.transportLine = { 120, transportRow, width - 310, transportRowHeight };
    d.metre = { width - 46, transportRow, 30, transportRowHeight };
    d.bpmCaption = { width - 82, transportRow + 3, 32, transportRowHeight };
    d.tempo = { width - 170, transportRow, 86, transportRowHeight };

    // Ends 12 px before the timing link that sessionBounds() puts at width - 272.
    d.footer = { 16, footerTop, width - 300, footerHeight };
    d.footerBar = { 8, footerTop + 9, 3, 16 };
    return d;
}

std::vector<VoiceMeter> voiceMeters (int buttonX, const std::vector<int>& labelWidths)
{
    std::vector<VoiceMeter> meters;
    // Works leftwards: with buttonX 576 and a label of 80 the track spans 508 to 562, the label
    // 422 to 502, and the next meter ends at 408. The first label therefore sits nearest the
    // button.
    auto x = buttonX - 14;
    for (const auto labelWidth : labelWidths)
    {
        x -= 54;
        const juce::Rectangle<int> label (x - labelWidth - 6, headerHeight, labelWidth, bandHeight);
        meters.push_back ({ { x, 75, 54, 6 }, label });
        x = label.getX() - 14;
    }
    return meters;
}

juce::Rectangle<int> clearOf (juce::Rectangle<int> bandLine, const std::vector<VoiceMeter>& meters)
{
    if (meters.empty())
        return bandLine;
    // The last meter is the leftmost one, so its label sets the limit.
    return bandLine.withRight (juce::jmin (bandLine.getRight(), meters.back().label.getX() - 12));
}
} // namespace ln::layout
