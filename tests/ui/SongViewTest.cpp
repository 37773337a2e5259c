/*
 * Tests the song view from its arithmetic up to its pixels. The first tests check SongTimeline,
 * which maps song positions in quarter notes to x coordinates, and the gain for drawing a take.
 * The fixture then pushes states into a SongView and inspects the rows and buttons of its lanes,
 * sends mouse events, or counts drawn columns in a painted image. Changes made through show() add
 * up within a test, because it edits one kept state.
 */
#include "Pixels.h"
#include "tests/support/MessageLoop.h"
#include "ui/Palette.h"
#include "ui/SongLanes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using ln::LaneRow;
using ln::SongTimeline;
using ln::SongView;
using ln::ViewState;

TEST (SongTimeline, ShowsSixteenToSixtyFourBarsOfTheMetre)
{
    struct Case
    {
        int width, numerator, denominator;
        int bars;
        double barLength;
    };
    // At width 700, 560 px remain right of the 140 px gutter, so 16 bars get 35 px each. Bar
    // length is in quarter notes: 6/8 gives 6 * 4 / 8 = 3.
    const Case cases[] = {
        { 700, 4, 4, 16, 4.0 }, { 3000, 4, 4, 64, 4.0 }, { 1000, 3, 4, 20, 3.0 }, { 1000, 6, 8, 20, 3.0 },
    };
    for (const auto& c : cases)
    {
        const SongTimeline line (c.width, c.numerator, c.denominator, 0.0);
        EXPECT_EQ (line.bars, c.bars) << c.width;
        EXPECT_EQ (line.barLength, c.barLength) << c.numerator << "/" << c.denominator;
        EXPECT_EQ (line.x (0.0), 140.0f);
        EXPECT_FLOAT_EQ (line.x (line.visibleLength()), (float) c.width);
    }
}

TEST (SongTimeline, SnapsToBarStartsAndFollowsThePlayhead)
{
    // The view starts at 32, bar 9 in 4/4, and its 16 bars reach to 96.
    const SongTimeline line (700, 4, 4, 32.0);
    EXPECT_EQ (line.snap (141), 32.0) << "the very start of the view";
    EXPECT_EQ (SongTimeline (700, 4, 4, 0.0).snap (0), 0.0) << "never before the song";
    // 45 lies one quarter note into the bar from 44 to 48, so it snaps back to 44.
    EXPECT_EQ (line.snap (line.x (45.0)), 44.0);

    EXPECT_EQ (line.followed (40.0, true), 32.0) << "stopped inside the view, it stays";
    // 100 is past the end of the view at 96. It is 25 bars in, and the view starts 5 bars earlier,
    // at 80.
    EXPECT_EQ (line.followed (100.0, true), (25 - 5) * 4.0) << "the bar sits 5/16 of the way across";
    // 8 is 2 bars in; 5 bars earlier would be before the song, so the view starts at 0.
    EXPECT_EQ (line.followed (8.0, false), 0.0);
}

TEST (SongTimeline, AQuietTakeIsDrawnLargerAndALoudOneNeverSmaller)
{
    ln::TakeEntry entry;
    entry.spans = { { 0.0, 4.0 } };
    // The gain grows as the level falls, up to 4 at 0.1. A reference of 0 gives 1, so silence
    // isn't blown up.
    const std::pair<float, float> cases[] = { { 0.1f, 4.0f }, { 0.5f, 1.7f }, { 1.0f, 1.0f }, { 0.0f, 1.0f } };
    for (const auto& [reference, gain] : cases)
    {
        entry.referenceLevel = reference;
        EXPECT_FLOAT_EQ (ln::takeWaveGain (entry), gain) << reference;
    }
    entry.spans.clear();
    // The same level gave 4 above; without spans it gives 1.
    entry.referenceLevel = 0.1f;
    EXPECT_EQ (ln::takeWaveGain (entry), 1.0f) << "nothing recorded yet";
}

// A pass recorded from 16 to 32, which is bars 5 to 8 in 4/4. Peaks are keyed by tick at 24 per
// quarter note, so they run from 384 to 767, flat at 0.5.
ln::TakeEntry pass (int take, int number)
{
    ln::TakeEntry entry;
    entry.takeNumber = take;
    entry.passNumber = number;
    entry.spans = { { 16.0, 32.0 } };
    for (int tick = 16 * 24; tick < 32 * 24; ++tick)
        entry.peaks[tick] = 0.5f;
    return entry;
}

class SongViewFixture : public testing::Test
{
protected:
    SongViewFixture() { view.setSize (1000, 420); }

    void show (const std::function<void (ViewState&)>& change)
    {
        change (state);
        view.setState (state);
        // Called by hand because JUCE calls resized() only when the size changes, and here it
        // stays 1000 by 420.
        view.resized();
    }

    // Finds the lanes inside the scroll view. Throwing fails the test with a message, where a null
    // pointer would crash it.
    SongView::Lanes& lanes()
    {
        for (auto* child : view.getChildren())
            if (auto* scroll = dynamic_cast<ln::ScrollView*> (child))
                return *dynamic_cast<SongView::Lanes*> (scroll->getViewedComponent());
        throw std::runtime_error ("no lanes");
    }

    // The ticks drawn across the clicks row, told apart as runs of drawn columns.
    int clicksDrawnAt (int y)
    {
        const auto image = uitest::paintOn (view, ln::paper::palette().paper);
        int runs = 0;
        bool inRun = false;
        // Starts two pixels past the gutter's edge at 140, which leaves out the first downbeat.
        for (int x = 142; x < image.getWidth(); ++x)
        {
            const auto drawn = ! uitest::near (image.getPixelAt (x, y), ln::paper::palette().paper, 8);
            // Counts only the column where a run begins, so a tick several pixels wide still
            // counts once.
            runs += drawn && ! inRun ? 1 : 0;
            inRun = drawn;
        }
        return runs;
    }

    ViewState state;
    SongView view;
};

TEST_F (SongViewFixture, ClicksFallOnEveryBeatOfTheMetre)
{
    struct Case
    {
        int numerator, denominator, clicksPerBar;
    };
    for (const auto c : { Case { 4, 4, 4 }, Case { 3, 4, 3 }, Case { 6, 8, 6 } })
    {
        show ([&] (ViewState& s) {
            s.numerator = c.numerator;
            s.denominator = c.denominator;
        });
        // The first bar's downbeat sits on the gutter's edge, under its line.
        EXPECT_EQ (clicksDrawnAt (60), view.timeline().bars * c.clicksPerBar - 1) << c.numerator << "/" << c.denominator;
        // For 20 bars of 3/4 that makes 20 * 3 - 1 = 59 ticks at y 60, but 19 at y 70, where only
        // the downbeats reach.
        EXPECT_EQ (clicksDrawnAt (70), view.timeline().bars - 1) << "downbeats are taller";
    }
}

TEST_F (SongViewFixture, APlayheadReleasedAtTheVeryStartIsBarOne)
{
    // Bars count from 1, so 0 stands for "nothing reported".
    int reported = 0;
    view.onMovePlayhead = [&] (int bar) { reported = bar; };
    // Starting at 40, bar 11, makes the move to bar 1 a real change.
    show ([] (ViewState& s) {
        s.canControlPlayback = true;
        s.startPpq = 40.0;
    });
    const auto at = [this] (int x) { return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { (float) x, 30.0f },
                                                             {}, 1.0f, 0, 0, 0, 0, &view, &view, juce::Time::getCurrentTime(),
                                                             { (float) x, 30.0f }, juce::Time::getCurrentTime(), 1, false); };
    view.mouseDown (at (200));
    // One pixel right of the gutter, which must snap to the song's start.
    view.mouseDrag (at (141));
    view.mouseUp (at (141));
    EXPECT_EQ (reported, 1);

    // Playback control stays on from the earlier state, so the take alone is what blocks the move.
    show ([] (ViewState& s) { s.takeOn = true; });
    reported = 0;
    view.mouseDown (at (400));
    view.mouseUp (at (400));
    EXPECT_EQ (reported, 0) << "no playhead moves during a take";
}

TEST_F (SongViewFixture, DraggingAtTheRightEdgeKeepsScrollingBarByBar)
{
    show ([] (ViewState& s) { s.canControlPlayback = true; });
    const juce::Point<float> edge ((float) view.getWidth() - 10, 30.0f);
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), edge, {}, 1.0f, 0, 0, 0, 0, &view, &view,
                                  juce::Time::getCurrentTime(), edge, juce::Time::getCurrentTime(), 1, false);
    view.mouseDown (press);
    // Sent once with the pointer held still, so the scrolling that follows must go on without
    // further mouse events. The wait ends once the view has moved four bars, to 16.
    view.mouseDrag (press);
    ASSERT_TRUE (lntest::runUntil ([this] { return view.timeline().viewStart >= 4 * 4.0; }));
    view.mouseUp (press);
}

TEST_F (SongViewFixture, ATakeOfThreePassesFoldsOutIntoThreePassLanes)
{
    show ([] (ViewState& s) { s.takes = { pass (7, 1), pass (7, 2), pass (7, 3) }; });
    auto& l = lanes();
    // Stops the test before rows()[0] is read from an empty list.
    ASSERT_EQ (l.rows().size(), 1u);
    EXPECT_EQ (l.rows()[0].kind, LaneRow::Kind::take);
    EXPECT_EQ (l.rows()[0].count, 3);
    ASSERT_EQ (l.takeFolds.size(), 1u);
    EXPECT_EQ (l.takeFolds[0]->title, "Take 07");
    EXPECT_EQ (l.takeFolds[0]->subtitle, "3 passes");

    l.takeFolds[0]->triggerClick();
    ASSERT_TRUE (lntest::runUntil ([&l] { return l.rows().size() == 4; }));
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ (l.rows()[i].kind, LaneRow::Kind::pass);
        EXPECT_EQ (l.rows()[i].height, 40);
        // The passes were added oldest first, so rows 1, 2 and 3 carry indexes 2, 1 and 0.
        EXPECT_EQ (l.rows()[i].index, 3 - (int) i) << "newest first";
    }
    // One button for the take's lane and one for each of its three passes.
    EXPECT_EQ (l.listenButtons.size(), 4u);
}

TEST_F (SongViewFixture, WithoutTakesOneEmptyLaneFillsTheFreeHeight)
{
    show ([] (ViewState&) {});
    const auto& rows = lanes().rows();
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].kind, LaneRow::Kind::empty);
    EXPECT_EQ (rows[0].y + rows[0].height, lanes().getParentHeight()) << "to the bottom of the visible lanes";
}

TEST_F (SongViewFixture, ListenAndMuteButtonsAreDisabledWhenTheyMayNotAct)
{
    ln::TrackInfo drums { 3, "Drums", 0x336699, false };
    show ([&] (ViewState& s) {
        s.takes = { pass (1, 1) };
        s.tracks = { drums };
        s.takeOn = true;
        s.takeNumber = 2;
        s.muteAllowed = false;
    });
    view.setTracksOpen (true);
    auto& l = lanes();
    EXPECT_EQ (l.rows()[0].kind, LaneRow::Kind::armed) << "the take about to be recorded comes first";
    // Two lanes of takes but one button: the armed take has nothing to listen to yet.
    ASSERT_EQ (l.listenButtons.size(), 1u);
    EXPECT_FALSE (l.listenButtons[0]->isEnabled());
    ASSERT_EQ (l.muteButtons.size(), 1u);
    EXPECT_FALSE (l.muteButtons[0]->isEnabled());
    EXPECT_EQ (l.tracksFold.hint, "The producer hasn't allowed muting.");

    show ([] (ViewState& s) {
        s.takeOn = false;
        s.muteAllowed = true;
    });
    EXPECT_TRUE (l.listenButtons[0]->isEnabled());
    EXPECT_TRUE (l.muteButtons[0]->isEnabled());
}

TEST_F (SongViewFixture, LanesScrolledIntoViewAreDrawn)
{
    show ([] (ViewState& s) {
        for (int take = 1; take <= 20; ++take)
            s.takes.push_back (pass (take, 1));
    });
    auto& l = lanes();
    // JUCE's Viewport keeps the viewed component inside a holder of its own, so the viewport is
    // two parents up. A wrong type throws here.
    auto& scroll = dynamic_cast<juce::Viewport&> (*l.getParentComponent()->getParentComponent());
    ASSERT_GT (l.getHeight(), scroll.getHeight()) << "more lanes than fit";
    // Scrolls as far down as it goes, so the last lane ends at the bottom edge.
    scroll.setViewPosition (0, l.getHeight() - scroll.getHeight());

    // A lane's waveform is ink-dark across its recorded span; bar lines and the paper are light.
    const auto image = uitest::paintOn (view, ln::paper::palette().paper);
    const auto waveDrawnIn = [&] (const LaneRow& row) {
        // Turns the middle of the lane from lane coordinates into view coordinates: add the scroll
        // area's top, take off the scrolled distance.
        const auto y = scroll.getY() + row.y - scroll.getViewPositionY() + row.height / 2;
        // Looks between 20 and 28, well inside the recorded span of 16 to 32. A lane whose middle
        // is outside the scroll area doesn't count as drawn.
        for (auto x = (int) view.timeline().x (20.0); x < (int) view.timeline().x (28.0); ++x)
            if (y >= scroll.getY() && y < scroll.getBottom() && image.getPixelAt (x, y).getBrightness() < 0.5f)
                return true;
        return false;
    };
    EXPECT_TRUE (waveDrawnIn (l.rows().back())) << "the bottom lane, scrolled into view";
    EXPECT_TRUE (waveDrawnIn (l.rows()[l.rows().size() - 2])) << "the lane above it";
}

} // namespace
