/*
 * Checks the layout arithmetic of the main view with plain numbers, without creating a component.
 * The join page is worked out in two stages: joinColumns() turns the window size into columns and
 * a scale, and joinBounds() places the controls in them using measured text widths. The session
 * page and the header are each computed by one call. Most expectations are exact pixels, so a
 * changed margin or rounding shows up here.
 */
#include "ui/MainLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace layout = ln::layout;
using Rect = juce::Rectangle<int>;

struct ColumnCase
{
    int width, leftW, rightW;
};

class JoinColumnWidths : public ::testing::TestWithParam<ColumnCase>
{
};

// Both columns gain half of the width beyond 784 until they reach 500. At 900 that is 58 px more:
// 352 + 58 = 410 on the left and 304 + 58 = 362 on the right. The inequalities then check that the
// columns keep to their own side of the split and inside the window.
TEST_P (JoinColumnWidths, GrowToFiveHundredAndStayInsideTheWindow)
{
    const auto& c = GetParam();
    const auto columns = layout::joinColumns (c.width, 560);
    EXPECT_EQ (columns.leftW, c.leftW);
    EXPECT_EQ (columns.rightW, c.rightW);
    EXPECT_GE (columns.leftX, 0);
    EXPECT_LE (columns.leftX + columns.leftW, columns.splitX);
    EXPECT_LE (columns.splitX, columns.rightX);
    EXPECT_LE (columns.rightX + columns.rightW, c.width);
}

// The left column reaches its 500 px at 1080 px, the right one, which grows from less, at 1176 px.
INSTANTIATE_TEST_SUITE_P (Widths, JoinColumnWidths,
                          ::testing::Values (ColumnCase { 784, 352, 304 }, ColumnCase { 900, 410, 362 },
                                             ColumnCase { 1084, 500, 454 }, ColumnCase { 1176, 500, 500 },
                                             ColumnCase { 1280, 500, 500 }, ColumnCase { 1920, 500, 500 }),
                          [] (const auto& info) { return std::to_string (info.param.width); });

TEST (JoinColumns, AtTheSmallestWindow)
{
    // The margins are 32 px on both sides of each column: the left one runs from 32 to 384 with
    // the split at 416, the right one from 448 to 752 of 784. The top is half of the spare height,
    // (560 - 471) / 2 = 44.5, rounded down.
    const auto c = layout::joinColumns (784, 560);
    EXPECT_EQ (c.splitX, 416);
    EXPECT_EQ (c.leftX, 32);
    EXPECT_EQ (c.rightX, 448);
    EXPECT_EQ (c.top, 44);
}

TEST (JoinColumns, ScaleGrowsWithTheHeightFromOneToOnePointThree)
{
    // From 560 up the scale gains 1 for every 480 px and is held between 1 and 1.3. At 632 it is 1
    // + 72 / 480 = 1.15.
    const std::pair<int, float> cases[] = { { 480, 1.0f }, { 560, 1.0f }, { 632, 1.15f }, { 704, 1.3f }, { 1000, 1.3f } };
    for (const auto& [height, scale] : cases)
        EXPECT_FLOAT_EQ (layout::joinColumns (784, height).scale, scale) << height;
    const auto tall = layout::joinColumns (784, 800);
    EXPECT_EQ (tall.top, (int) std::floor ((800.0f - 471.0f * 1.3f) / 2.0f));
    // The first argument is scaled and the second is not: 236 x 1.3 - 20 = 286.8, which rounds to
    // 287.
    EXPECT_EQ (tall.y (236, 20), tall.top + 287);
}

TEST (JoinBounds, AtTheSmallestWindow)
{
    // These stand for measured text widths, to which the layout adds a little room: 90 becomes 92
    // for quality, the others gain 4. Quality is aligned to the right, 660 + 92 = 752, the
    // column's edge. A wider "not now" or account text pushes its right-hand neighbour along, with
    // gaps of 20 and 24.
    layout::JoinWidths widths;
    widths.quality = 90;
    widths.notNow = 50;
    widths.stopInvites = 86;
    widths.account = 52;
    const auto b = layout::joinBounds (layout::joinColumns (784, 560), widths);
    EXPECT_EQ (b.name, Rect (32, 190, 250, 36));
    EXPECT_EQ (b.code, Rect (32, 260, 250, 40));
    EXPECT_EQ (b.join, Rect (292, 260, 92, 40));
    EXPECT_EQ (b.checkTiming, Rect (448, 320, 180, 18));
    EXPECT_EQ (b.audio, Rect (448, 348, 180, 18));
    EXPECT_EQ (b.quality, Rect (660, 251, 92, 18));
    EXPECT_EQ (b.inviteJoin, Rect (292, 336, 80, 30));
    EXPECT_EQ (b.notNow, Rect (48, 366, 54, 16));
    EXPECT_EQ (b.stopInvites, Rect (122, 366, 90, 16));
    EXPECT_EQ (b.account, Rect (32, 472, 56, 18));
    EXPECT_EQ (b.signOut, Rect (112, 472, 90, 18));
}

TEST (JoinBounds, WrappedTextsPushTheirControlsDown)
{
    const auto columns = layout::joinColumns (784, 560);
    layout::JoinWidths oneLine, twoLines;
    // Both widths are too long for one line in columns of this size. Each wrapped text takes one
    // more line of 18 px and moves what is below it in its own column; the sign-out button stays
    // level with the account.
    twoLines.warningClass = 294;
    twoLines.accountClass = 446;
    const auto a = layout::joinBounds (columns, oneLine), b = layout::joinBounds (columns, twoLines);
    EXPECT_EQ (b.checkTiming.getY() - a.checkTiming.getY(), 18);
    EXPECT_EQ (b.audio.getY() - a.audio.getY(), 18);
    EXPECT_EQ (b.account.getY() - a.account.getY(), 18);
    EXPECT_EQ (b.signOut.getY(), b.account.getY());
}

// The expected boxes are filled in by position, so the rows must follow the member order of
// SessionBounds.
struct SessionCase
{
    const char* name;
    int width, height;
    layout::SessionBounds expected;
};

void PrintTo (const SessionCase& c, std::ostream* out) { *out << c.name; }

class SessionTable : public ::testing::TestWithParam<SessionCase>
{
};

// In the table, the group at x 430 moves by 32 for a window 16 px wider: 16 with the right edge
// and 16 of its own drift. At 1280 it has moved 496 + 72 = 568. The large box from y 207 ends 34
// px above the window's bottom, but its height is not reduced below 242, as the "short" row shows.
TEST_P (SessionTable, PlacesEveryControl)
{
    const auto& [name, width, height, e] = GetParam();
    const auto b = layout::sessionBounds (width, height);
    EXPECT_EQ (b.leave, e.leave);
    EXPECT_EQ (b.record, e.record);
    EXPECT_EQ (b.mute, e.mute);
    EXPECT_EQ (b.headphoneSlider, e.headphoneSlider);
    EXPECT_EQ (b.muteAll, e.muteAll);
    EXPECT_EQ (b.metronome, e.metronome);
    EXPECT_EQ (b.metronomeSlider, e.metronomeSlider);
    EXPECT_EQ (b.countIn, e.countIn);
    EXPECT_EQ (b.play, e.play);
    EXPECT_EQ (b.songView, e.songView);
    EXPECT_EQ (b.sessionAudio, e.sessionAudio);
    EXPECT_EQ (b.sessionTiming, e.sessionTiming);
}

// The metronome group drifts right with the window, by at most 72 px.
INSTANTIATE_TEST_SUITE_P (
    Windows, SessionTable,
    ::testing::Values (
        SessionCase { "smallest", 784, 560,
                      { { 698, 8, 70, 30 }, { 668, 63, 100, 30 }, { 576, 63, 84, 30 }, { 110, 119, 110, 30 },
                        { 234, 123, 80, 22 }, { 430, 123, 36, 22 }, { 476, 119, 86, 30 }, { 566, 122, 24, 24 },
                        { 16, 167, 88, 30 }, { 0, 207, 784, 319 }, { 632, 534, 136, 18 }, { 512, 534, 104, 18 } } },
        SessionCase { "slightlyWider", 800, 560,
                      { { 714, 8, 70, 30 }, { 684, 63, 100, 30 }, { 592, 63, 84, 30 }, { 110, 119, 110, 30 },
                        { 234, 123, 80, 22 }, { 462, 123, 36, 22 }, { 508, 119, 86, 30 }, { 598, 122, 24, 24 },
                        { 16, 167, 88, 30 }, { 0, 207, 800, 319 }, { 648, 534, 136, 18 }, { 528, 534, 104, 18 } } },
        SessionCase { "wide", 1280, 800,
                      { { 1194, 8, 70, 30 }, { 1164, 63, 100, 30 }, { 1072, 63, 84, 30 }, { 110, 119, 110, 30 },
                        { 234, 123, 80, 22 }, { 998, 123, 36, 22 }, { 1044, 119, 86, 30 }, { 1134, 122, 24, 24 },
                        { 16, 167, 88, 30 }, { 0, 207, 1280, 559 }, { 1128, 774, 136, 18 }, { 1008, 774, 104, 18 } } },
        SessionCase { "short", 784, 400,
                      { { 698, 8, 70, 30 }, { 668, 63, 100, 30 }, { 576, 63, 84, 30 }, { 110, 119, 110, 30 },
                        { 234, 123, 80, 22 }, { 430, 123, 36, 22 }, { 476, 119, 86, 30 }, { 566, 122, 24, 24 },
                        { 16, 167, 88, 30 }, { 0, 207, 784, 242 }, { 632, 374, 136, 18 }, { 512, 374, 104, 18 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Header, TitleCutToTheRoomBeforeThePill)
{
    // The title gets what the pill and the fixed gaps leave, 188 of the 400 it wants. The pill is
    // its text plus 36, so it starts at 314 and ends at 500, exactly the limit passed in.
    const auto h = layout::header (100.0f, 500.0f, 400.0f, 40.0f, 150);
    EXPECT_FLOAT_EQ (h.titleWidth, 500.0f - 200.0f - 112.0f);
    EXPECT_FLOAT_EQ (h.pillX, 100.0f + h.titleWidth + 26.0f);
    EXPECT_FLOAT_EQ (h.pillWidth, 186.0f);
}

TEST (Header, ShortTitleTakesItsOwnWidth)
{
    // Two pixels are added to the title's measured 80. With no pill text the pill's width is 0,
    // without the usual 36 of padding.
    const auto h = layout::header (100.0f, 900.0f, 80.0f, 40.0f, 0);
    EXPECT_FLOAT_EQ (h.titleWidth, 82.0f);
    EXPECT_FLOAT_EQ (h.pillWidth, 0.0f);
}

TEST (Header, TitleLeftOutWhenNotEvenArtistFitsAndThePillMovesLeft)
{
    // 354 - 200 - 112 leaves 42, which is the 40 for "Artist" plus 2. One pixel less and the title
    // is dropped whole; the pill then moves from 168 to 112, over the title's 42 and a gap of 14.
    const auto fits = layout::header (100.0f, 354.0f, 300.0f, 40.0f, 150);   // room for exactly "Artist"
    const auto tooTight = layout::header (100.0f, 353.0f, 300.0f, 40.0f, 150);
    EXPECT_TRUE (fits.titleShown());
    EXPECT_FLOAT_EQ (fits.titleWidth, 42.0f);
    EXPECT_FALSE (tooTight.titleShown());
    EXPECT_FLOAT_EQ (tooTight.pillX, fits.pillX - 42.0f - 14.0f);
    EXPECT_FLOAT_EQ (tooTight.pillX, 112.0f);
}
} // namespace
