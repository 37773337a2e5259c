/*
 * Checks the sheet of cloud takes on three levels: the plain functions in cloudtakes that turn a
 * ViewState into rows and texts, the sheet's list with its hit areas and painting, and the sheet
 * inside the main view. The fixture keeps one ViewState, which show() edits and hands to the
 * sheet. Clicks go in as hand-made mouse releases on the list or through the buttons, and what the
 * sheet asks for comes back through its callbacks as lines of text in raised. Rows point at takes
 * by index into state.cloudTakes, so the row helpers hold only while the sheet has been given the
 * current state.
 */
#include "Pixels.h"
#include "ViewFixture.h"
#include "tests/support/MessageLoop.h"
#include "ui/Palette.h"
#include "ui/TakesSheetList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using ln::CloudTake;
using ln::ViewState;
namespace cloudtakes = ln::cloudtakes;

// JUCE takes a plain char pointer as ASCII, so texts with escaped bytes such as the middle dot or
// the arrow have to come through here.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// The fixed values show up in the expected texts: bar 5 gives "Bar 5", and 187.9 seconds are cut,
// not rounded, to 3:07. The upload time is in seconds since 1970.
CloudTake take (const juce::String& name, const juce::String& song, const juce::String& songName, int number = 1)
{
    CloudTake t;
    t.name = name;
    t.song = song;
    t.songName = songName;
    t.take = number;
    t.startBar = 5;
    t.seconds = 187.9;
    t.uploaded = 1.7e9;
    return t;
}

// Two songs, their takes interleaved, and one take from before songs existed in the middle.
std::vector<CloudTake> interleaved()
{
    // Tests address these by position: 0 is night-1, 1 old-1, 2 sun-1, 3 night-2 and 4 sun-2.
    // Changing the order changes what they check.
    return { take ("night-1", "night", "Night Drive", 1), take ("old-1", "", "", 1), take ("sun-1", "sun", "Sunburn", 1),
             take ("night-2", "night", "Night Drive", 2), take ("sun-2", "sun", "Sunburn", 2) };
}

class TakesSheetFixture : public testing::Test
{
protected:
    // The callbacks only write to raised and leave the state alone, so a deleted or downloaded
    // take stays listed as it was until a test changes the state itself.
    TakesSheetFixture()
    {
        sheet.setSize (784, 514);
        sheet.onPlayCloudTake = [this] (const juce::String& name) { raised.add ("play " + name); };
        sheet.onDownloadAll = [this] (const juce::StringArray& names) { raised.add ("download " + names.joinIntoString (",")); };
        sheet.onDeleteCloudTake = [this] (const juce::String& name) { raised.add ("delete " + name); };
        // As the caption and message cases below show, 0 is a list still being fetched, 1 one that
        // couldn't be reached and 2 one that has arrived.
        state.cloudListState = 2;
        state.cloudTakes = interleaved();
        sheet.setState (state);
    }

    // Changes pile up from call to call, since the same state is edited again and nothing is reset
    // in between.
    void show (const std::function<void (ViewState&)>& change)
    {
        change (state);
        sheet.setState (state);
    }

    ln::TakesSheet::List& list() { return sheet.takeList(); }

    // Song headers are skipped before the entry is used as an index into the takes. Gives -1 for a
    // name that isn't listed.
    int rowOf (const juce::String& name)
    {
        const auto& rows = list().rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (! rows[i].isSong() && state.cloudTakes[(size_t) rows[i].entry].name == name)
                return (int) i;
        return -1;
    }

    // Gives the centre of the control, in the list's coordinates. Ask only for a listed take, as
    // the row number is used as an index directly, and ask again after a click or a new state,
    // because both can change which controls a row has.
    juce::Point<int> controlOf (const juce::String& name, const juce::String& key)
    {
        for (const auto& area : list().hitAreas (list().rows()[(size_t) rowOf (name)]))
            if (area.key == key)
                return area.bounds.getCentre();
        ADD_FAILURE() << "no " << key << " on " << name;
        return {};
    }

    // Where the pointer lands on a take's row away from its controls: its name.
    juce::Point<int> rowOfTake (const juce::String& name)
    {
        const auto& row = list().rows()[(size_t) rowOf (name)];
        // The controls sit at the right end of the row, so x 100 stays clear of them.
        return { 100, row.y + row.height / 2 };
    }

    // Calls mouseUp directly, without the message loop, so the callbacks have already run when
    // this returns.
    void release (juce::Point<int> at)
    {
        const auto now = juce::Time::getCurrentTime();
        // The press and the release share one place and time, with one click and no drag, so the
        // list sees a plain click.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 1.0f, 0, 0, 0, 0,
                                  &list(), &list(), now, at.toFloat(), now, 1, false);
        list().mouseUp (e);
    }

    ViewState state;
    ln::TakesSheet sheet;
    juce::StringArray raised;
};

// Songs are ordered by their first take: night comes before sun because night-1 is listed first.
// old-1 is second in the state, yet its group moves to the end.
TEST_F (TakesSheetFixture, TakesOfASongStandTogetherInTheServicesOrderAndSonglessOnesComeLast)
{
    struct Expected
    {
        bool song;
        juce::String text;   // a header's title, or a take's name
        int count;
    };
    const std::vector<Expected> expected { { true, "Night Drive", 2 }, { false, "night-1", 0 }, { false, "night-2", 0 },
                                           { true, "Sunburn", 2 },     { false, "sun-1", 0 },   { false, "sun-2", 0 },
                                           { true, "Older takes", 1 }, { false, "old-1", 0 } };
    const auto& rows = list().rows();
    ASSERT_EQ (rows.size(), expected.size());
    int y = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (rows[i].isSong(), expected[i].song);
        // Rows follow each other without gaps. With headers of 58 and takes of 44, the second
        // header is at 58 + 44 + 44 = 146 and the last row ends at 394.
        EXPECT_EQ (rows[i].y, y);
        EXPECT_EQ (rows[i].height, expected[i].song ? 58 : 44);
        if (expected[i].song)
        {
            EXPECT_EQ (rows[i].title, expected[i].text);
            EXPECT_EQ (rows[i].count, expected[i].count);
        }
        else
            EXPECT_EQ (state.cloudTakes[(size_t) rows[i].entry].name, expected[i].text);
        y += rows[i].height;
    }
    // The list adds 24 pixels below the last row, 418 here, but is never shorter than the scroll
    // view around it.
    EXPECT_EQ (list().getHeight(), std::max (sheet.scrollView().getHeight(), y + 24));
}

TEST_F (TakesSheetFixture, ASongKnownOnlyByItsKeyIsListedWithTheOlderTakesTitle)
{
    // Grouping goes by the key alone: a and c share k1 and become rows 1 and 2 under one header,
    // while b follows as row 4 under its own. The name "Orphan name" isn't used, as b has no key,
    // and "Later" isn't either, as c is not the first take of its song.
    const auto rows = cloudtakes::rows ({ take ("a", "k1", ""), take ("b", "", "Orphan name"), take ("c", "k1", "Later") });
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_EQ (rows[0].title, "Older takes") << "the first take of the song has no name";
    EXPECT_EQ (rows[0].count, 2);
    EXPECT_EQ (rows[3].title, "Older takes");
    EXPECT_EQ (rows[3].count, 1);
    EXPECT_TRUE (cloudtakes::rows ({}).empty());
}

TEST_F (TakesSheetFixture, TheCaptionAndTheMessageFollowTheListsState)
{
    const auto downloadingText = [] (const char* count) {
        return juce::String ("Downloading ") + count + utf8 (" to Music \xe2\x80\xba Lumenook \xe2\x80\xba My Takes\xe2\x80\xa6");
    };
    const juce::String unreachable = "Couldn't reach Keepsake. Check your internet; it tries again soon.";
    const juce::String idle = "Play any take straight from the cloud, or download it to this computer, into its song's folder.";
    const juce::String failed = "Some takes didn't download. Check your internet and try again.";
    // A download error wins over both the unreachable message and the progress text. It sets the
    // warning, as does the unreachable message, while progress and the idle text don't.
    struct Case
    {
        int listState;
        bool empty;
        juce::StringArray downloading;
        juce::String error;
        // With a quota of 0 the caption leaves out the usage, although the used bytes are set in
        // each case.
        juce::int64 quota;
        juce::String caption, message;
        bool warning;
    };
    const std::vector<Case> cases {
        { 0, false, {}, {}, 0, "Keepsake", "Getting your takes...", false },
        { 1, false, {}, {}, 0, "Keepsake", unreachable, true },
        { 1, false, {}, failed, 0, "Keepsake", failed, true },
        { 2, true, {}, {}, 0, "Keepsake", idle, false },
        { 2, false, {}, {}, 0, utf8 ("Keepsake \xc2\xb7 5 takes"), idle, false },
        { 2, false, { "sun-1" }, {}, 0, utf8 ("Keepsake \xc2\xb7 5 takes"), downloadingText ("1 take"), false },
        { 2, false, { "sun-1", "sun-2" }, {}, 50'000'000'000LL,
          utf8 ("Keepsake \xc2\xb7 5 takes \xc2\xb7 1.2 of 50 GB used"), downloadingText ("2 takes"), false },
        { 2, false, { "sun-1" }, failed, 0, utf8 ("Keepsake \xc2\xb7 5 takes"), failed, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        state.cloudListState = c.listState;
        state.cloudTakes = c.empty ? std::vector<CloudTake>() : interleaved();
        state.downloading = c.downloading;
        state.cloudError = c.error;
        // Gigabytes are counted in thousands, not in 1024s: 1'234'000'000 bytes read as 1.2 and
        // 50'000'000'000 as 50.
        state.cloudUsedBytes = 1'234'000'000;
        state.cloudQuotaBytes = c.quota;
        // Both functions read only the state passed in, so the sheet needn't be given each case.
        EXPECT_EQ (cloudtakes::caption (state), c.caption);
        EXPECT_EQ (cloudtakes::message (state).text, c.message);
        EXPECT_EQ (cloudtakes::message (state).warning, c.warning);
    }
}

TEST_F (TakesSheetFixture, ARowSaysWhereItsTakeIsAndTheFooterCountsTheDownloadedOnes)
{
    show ([] (ViewState& s) {
        s.cloudTakes[0].local = true;
        s.cloudPlaying = "sun-1";
        s.cloudPlaySeconds = 61.5;
        s.cloudLoading = "sun-2";
    });
    const auto& takes = state.cloudTakes;
    EXPECT_EQ (cloudtakes::detail (takes[0], state), utf8 ("Bar 5 \xc2\xb7 3:07"));
    // Playing replaces the bar with the position, and 61.5 seconds are cut to 1:01. The take being
    // loaded shows neither bar nor length.
    EXPECT_EQ (cloudtakes::detail (takes[2], state), "1:01 / 3:07");
    EXPECT_EQ (cloudtakes::detail (takes[4], state), "Loading...");
    EXPECT_EQ (cloudtakes::clock (0.0), "0:00");
    // Minutes run on past 59 and there is no hours part.
    EXPECT_EQ (cloudtakes::clock (3600.0), "60:00");
    EXPECT_EQ (cloudtakes::footer (state), utf8 ("1 of 5 downloaded \xc2\xb7 Music \xe2\x80\xba Lumenook \xe2\x80\xba My Takes"));
    EXPECT_EQ (cloudtakes::deleteQuestion (takes[0]), "Delete from Keepsake? The copy on this computer stays.");
    // old-1 isn't on this computer, so the question has no second sentence about a copy that
    // stays.
    EXPECT_EQ (cloudtakes::deleteQuestion (takes[1]), "Delete from Keepsake?");

    const juce::Time when (2026, 2, 4, 18, 5);   // 4 March, local time
    // The date is both built and written in local time, so the result doesn't depend on the time
    // zone of the machine. uploadDate takes seconds, hence the division of the milliseconds.
    EXPECT_EQ (cloudtakes::uploadDate ((double) when.toMilliseconds() / 1000.0), "4 Mar, 18:05");
    EXPECT_EQ (sheet.manageButton.getButtonText(), utf8 ("Manage on  \xe2\x86\x92"));
    // setState writes the button's text anew, so a host that arrives later still gets into it.
    show ([] (ViewState& s) { s.webHost = "lumenook.example"; });
    EXPECT_EQ (sheet.manageButton.getButtonText(), utf8 ("Manage on lumenook.example \xe2\x86\x92"));
}

TEST_F (TakesSheetFixture, DownloadAllAsksOnlyForTakesNeitherHereNorOnTheirWay)
{
    show ([] (ViewState& s) {
        s.cloudTakes[0].local = true;
        // A name that matches no listed take, such as "elsewhere", must neither be asked for nor
        // get in the way.
        s.downloading = { "sun-1", "elsewhere" };
    });
    ASSERT_TRUE (sheet.downloadAllButton.isEnabled());
    sheet.downloadAllButton.triggerClick();
    // triggerClick only posts the click, so the message loop has to run before raised can be read.
    ASSERT_TRUE (lntest::runUntil ([this] { return ! raised.isEmpty(); }));
    // The names keep the order of the state, not that of the rows, where old-1 would come last.
    EXPECT_EQ (raised, juce::StringArray ("download old-1,night-2,sun-2"));

    show ([] (ViewState& s) {
        // sun-2 is the one take not here, and it is already on its way, so nothing is left to ask
        // for and the button goes off.
        for (auto& t : s.cloudTakes)
            t.local = t.name != "sun-2";
        s.downloading = { "sun-2" };
    });
    EXPECT_FALSE (sheet.downloadAllButton.isEnabled());
    show ([] (ViewState& s) { s.cloudTakes.clear(); });
    EXPECT_FALSE (sheet.downloadAllButton.isEnabled()) << "nothing listed, nothing to download";
}
TEST_F (TakesSheetFixture, ADownloadedTakeHasNoDownloadLinkAndOneBeingDeletedHasNoControls)
{
    show ([] (ViewState& s) {
        s.cloudTakes[0].local = true;
        s.downloading = { "sun-1" };
        s.deleting = { "night-2" };
    });
    const auto keys = [this] (const juce::String& name) {
        juce::StringArray found;
        for (const auto& area : list().hitAreas (list().rows()[(size_t) rowOf (name)]))
            found.add (area.key);
        return found;
    };
    // The order counts too: remove comes first in hitAreas, and the test of the hit margins relies
    // on finding it at index 0.
    EXPECT_EQ (keys ("sun-2"), juce::StringArray ({ "remove", "download" }));
    EXPECT_EQ (keys ("night-1"), juce::StringArray ("remove")) << "already here";
    EXPECT_EQ (keys ("sun-1"), juce::StringArray ("remove")) << "on its way";
    EXPECT_TRUE (keys ("night-2").isEmpty()) << "being deleted";

    const auto w = list().getWidth();
    const auto download = controlOf ("sun-2", "download");
    const auto remove = controlOf ("sun-2", "remove");
    // The middle of the remove control is 44 pixels from the list's right edge. The download link
    // has to lie wholly to its left, so only a limit is checked for it.
    EXPECT_EQ (remove.x, w - 56 + 12);
    EXPECT_LT (download.x, w - 72);
    release (download);
    // Being deleted takes away a take's controls, but a click on its row still plays it.
    release (rowOfTake ("night-2"));
    EXPECT_EQ (raised, juce::StringArray ({ "download sun-2", "play night-2" }));
}

TEST_F (TakesSheetFixture, ADeleteIsAskedFirstAndAnotherRowPlaysWhileTheQuestionStaysOpen)
{
    // The first click only records the name in pendingDelete. The delete is raised by a second
    // click, on the "delete" control that the question brings.
    release (controlOf ("sun-1", "remove"));
    EXPECT_EQ (list().pendingDelete, "sun-1");
    EXPECT_TRUE (raised.isEmpty());
    // While the question is open the row offers "cancel" and "delete" in place of its usual
    // controls.
    EXPECT_EQ (list().hitAreas (list().rows()[(size_t) rowOf ("sun-1")]).size(), 2u);

    release (rowOfTake ("night-1"));
    EXPECT_EQ (raised, juce::StringArray ("play night-1"));
    EXPECT_EQ (list().pendingDelete, "sun-1") << "the question stays open";

    release (controlOf ("sun-1", "cancel"));
    EXPECT_TRUE (list().pendingDelete.isEmpty());

    release (controlOf ("sun-1", "remove"));
    release (rowOfTake ("sun-1"));
    EXPECT_TRUE (list().pendingDelete.isEmpty()) << "a click on the asking row closes the question";
    // The one entry is the earlier "play night-1".
    EXPECT_EQ (raised.size(), 1) << "and plays nothing";

    release (controlOf ("old-1", "remove"));
    // Looked up before the click, since confirming closes the question and takes this control
    // away.
    const auto confirm = controlOf ("old-1", "delete");
    EXPECT_GT (confirm.x, controlOf ("old-1", "cancel").x);
    release (confirm);
    EXPECT_EQ (raised, juce::StringArray ({ "play night-1", "delete old-1" }));
    EXPECT_TRUE (list().pendingDelete.isEmpty());
}

// Covers a row that is both asked about and being deleted, a mix that can arise when a new state
// arrives while the question is open.
TEST_F (TakesSheetFixture, ATakeAskedAboutThatIsBeingDeletedMeanwhileOffersNothing)
{
    release (controlOf ("sun-1", "remove"));
    show ([] (ViewState& s) { s.deleting = { "sun-1" }; });
    EXPECT_TRUE (list().hitAreas (list().rows()[(size_t) rowOf ("sun-1")]).empty());
    // Nothing is compared here; painting just has to get through a row in both conditions at once.
    uitest::paintOn (sheet, ln::paper::palette().paper);
    // The click goes to closing the question. Without one open, a take being deleted would play,
    // as night-2 does in the test above.
    release (rowOfTake ("sun-1"));
    EXPECT_TRUE (list().pendingDelete.isEmpty());
    EXPECT_TRUE (raised.isEmpty());
}

TEST_F (TakesSheetFixture, AControlIsHitSixPixelsBesideItButNotAboveItsRow)
{
    const auto& row = list().rows()[(size_t) rowOf ("sun-2")];
    const auto area = list().hitAreas (row)[0].bounds;
    const auto index = rowOf ("sun-2");
    EXPECT_EQ (list().controlAt (index, { area.getX() - 6, area.getCentreY() }), "remove");
    // The right edge of a JUCE rectangle lies just outside it. For a control from 100 to 120, the
    // pixels 94 to 125 hit and 126 misses.
    EXPECT_EQ (list().controlAt (index, { area.getRight() + 5, area.getCentreY() }), "remove");
    EXPECT_EQ (list().controlAt (index, { area.getRight() + 6, area.getCentreY() }), "");
    // The row is picked by y first, so the pixel above belongs to the row before, sun-1, and the
    // margin works sideways only.
    EXPECT_EQ (list().rowAt ({ area.getCentreX(), row.y - 1 }), index - 1);
}

TEST_F (TakesSheetFixture, TheDateColumnShowsOnlyOnAListSixHundredPixelsWide)
{
    const auto& p = ln::paper::palette();
    // Paints the list at the given width and looks for faint ink where the date would be. The
    // strip ends 202 pixels before the right edge, so at width 600 it runs from 310 to 398.
    const auto dateColumnInk = [&] (int width) {
        sheet.setSize (width, 514);
        // Row 0 is the song's header, so row 1 is the first take.
        const auto& row = list().rows()[1];
        const auto image = uitest::paintOn (list(), p.paper);
        return uitest::shows (image, { 310, row.y, width - 512, row.height }, p.inkFaint, 12);
    };
    EXPECT_TRUE (dateColumnInk (600));
    EXPECT_FALSE (dateColumnInk (599));
}

TEST_F (TakesSheetFixture, TheEmptyListSaysSoAndALongListGetsAThumb)
{
    const auto& p = ln::paper::palette();
    // A band of 720 by 44 pixels at y 278, where the empty list writes its text.
    const auto middle = juce::Rectangle<int> (32, (514 - 158) / 2 + 100, 784 - 64, 44);
    show ([] (ViewState& s) { s.cloudTakes.clear(); });
    EXPECT_TRUE (uitest::shows (uitest::paintOn (sheet, p.paper), middle, p.ink));
    // The takes are still empty from the step before, so only the list state differs between the
    // two pictures.
    show ([] (ViewState& s) { s.cloudListState = 0; });
    EXPECT_FALSE (uitest::shows (uitest::paintOn (sheet, p.paper), middle, p.ink)) << "not while loading";

    const auto thumb = juce::Rectangle<int> (784 - 6, 125, 3, 514 - 159);
    // The thumb is drawn as ink at 22 percent, so on the picture it has the colour of that ink
    // laid over paper.
    const auto thumbColour = p.paper.overlaidWith (p.ink.withAlpha (0.22f));
    show ([] (ViewState& s) {
        // One header and two takes need 58 + 88 + 24 = 170 pixels, which fit without scrolling.
        s.cloudListState = 2;
        s.cloudTakes = { take ("a", "s", "Song"), take ("b", "s", "Song") };
    });
    EXPECT_FALSE (uitest::shows (uitest::paintOn (sheet, p.paper), thumb, thumbColour, 4));
    show ([] (ViewState& s) {
        // The twenty extra takes form a second song and bring the content to 1108 pixels, more
        // than the whole sheet is high.
        for (int i = 0; i < 20; ++i)
            s.cloudTakes.push_back (take ("more-" + juce::String (i), "more", "More", i));
    });
    EXPECT_TRUE (uitest::shows (uitest::paintOn (sheet, p.paper), thumb, thumbColour, 4));
}
using TakesSheetInView = uitest::MainView;

// Goes through the real view, so it covers the way from the sheet's buttons to the view's own
// callbacks, which the fixture above bypasses by listening to the sheet itself.
TEST_F (TakesSheetInView, TheSheetOpensBelowTheHeaderAndItsButtonsReachTheController)
{
    juce::StringArray raised;
    view.onTakesSheet = [&] (bool shown) { raised.add (shown ? "shown" : "hidden"); };
    view.onCloudPage = [&] { raised.add ("manage"); };
    view.onDownloadAll = [&] (const juce::StringArray& names) { raised.add ("download " + names.joinIntoString (",")); };
    show ([] (ViewState& s) {
        s.accountState = ln::AccountState::signedInWithKeepsake;
        s.cloudListState = 2;
        s.cloudTakes = interleaved();
    });
    // The button is found by its exact text among the visible controls, so the state set above has
    // to be one that shows it.
    click (*button (utf8 ("Your takes \xe2\x86\x92")));
    auto& sheet = view.cloudTakesSheet();
    ASSERT_TRUE (sheet.isVisible());
    EXPECT_EQ (sheet.getBounds(), juce::Rectangle<int> (0, 46, 784, 514));
    EXPECT_EQ (sheet.closeButton.getBounds(), juce::Rectangle<int> (784 - 108, 40, 76, 34));
    // Ends at x 666, ten pixels before the close button, which starts at 676.
    EXPECT_EQ (sheet.downloadAllButton.getBounds(), juce::Rectangle<int> (784 - 108 - 134, 40, 124, 34));
    EXPECT_EQ (sheet.manageButton.getBottom(), 514 - 26 + 18);
    EXPECT_EQ (sheet.manageButton.getRight(), 784 - 16);

    click (sheet.downloadAllButton);
    click (sheet.manageButton);
    click (sheet.closeButton);
    EXPECT_FALSE (sheet.isVisible());
    // Each click waits for its messages, so the order here is the order of the clicks. No take is
    // local or on its way, so all five are asked for.
    EXPECT_EQ (raised, juce::StringArray ({ "shown", "download night-1,old-1,sun-1,night-2,sun-2", "manage", "hidden" }));
}
} // namespace
