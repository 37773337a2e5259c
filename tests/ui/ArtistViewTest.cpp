/*
 * Drives the artist's view as its owner would: a test edits a ViewState, hands it to the view,
 * then looks at the child components, the callbacks raised or the painted pixels. Children are
 * found from outside, by their place in the shared layout functions or by their caption, so a
 * hidden or misplaced control counts as missing. Clicks and edits reach the callbacks through the
 * message queue, which must be run before results are checked. The light or dark palette is shared
 * by the whole process and is put back to light after each test.
 */
#include "Pixels.h"

#include "tests/support/MessageLoop.h"
#include "ui/ArtistView.h"
#include "ui/LookAndFeel.h"
#include "ui/Palette.h"
#include "ui/Wordmark.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using ln::ViewState;
namespace layout = ln::layout;
namespace variant = ln::paper::variant;

// Needed for captions with characters beyond ASCII, since juce::String doesn't take a plain char
// pointer as UTF-8.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Fixture with a fresh view and state for each test. The view's callbacks are set by the tests
// that need them.
class MainView : public ::testing::Test
{
protected:
    // The palette outlives the view, so a test that leaves it dark would change the colours seen
    // by the next one.
    void TearDown() override { ln::paper::setDark (false); }

    // The state is kept between calls, so a change names just the fields that differ and the
    // earlier ones stay as they were. A test that wants a condition gone has to clear it itself.
    void show (const std::function<void (ViewState&)>& change)
    {
        change (state);
        view.update (state);
    }

    // Lets the messages buttons and editors post to themselves arrive; they come before this one.
    static void drain()
    {
        // The queue is served in order, so once this message has run, those posted before it have
        // run too. A failed assertion here ends drain, not the test that called it.
        bool done = false;
        juce::MessageManager::callAsync ([&done] { done = true; });
        ASSERT_TRUE (lntest::runUntil ([&done] { return done; }));
    }

    static void click (juce::Button& button)
    {
        // triggerClick posts the click instead of running it, so without the drain onClick would
        // not have happened yet.
        button.triggerClick();
        drain();
    }

    // Finds a visible direct child by type and exact bounds, or gives null. It still works when
    // the caption changes, which lets a test follow one button through several states.
    template <typename Type>
    Type* childAt (juce::Rectangle<int> bounds)
    {
        for (auto* child : view.getChildren())
            if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && child->isVisible() && child->getBounds() == bounds)
                return typed;
        return nullptr;
    }

    // Finds a visible button by its present caption, or gives null. Tests use the null to show
    // that a button is hidden.
    juce::TextButton* button (const juce::String& text)
    {
        for (auto* child : view.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->isVisible() && b->getButtonText() == text)
                return b;
        return nullptr;
    }

    juce::TextEditor& codeEditor()
    {
        auto* editor = childAt<juce::TextEditor> (joinBounds().code);
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    // Worked out from the view's present size on each call, so the rectangles stay right after a
    // resize.
    layout::JoinBounds joinBounds() const
    {
        return layout::joinBounds (layout::joinColumns (view.getWidth(), view.getHeight()), {});
    }

    layout::SessionBounds sessionBounds() const { return layout::sessionBounds (view.getWidth(), view.getHeight()); }

    ln::ArtistView view;
    ViewState state;
};

TEST_F (MainView, ReturnInTheCodeFieldJoinsUnlessAJoinIsUnderWay)
{
    juce::StringArray joined;
    int left = 0;
    view.onJoinCode = [&] (const juce::String& code) { joined.add (code); };
    view.onLeave = [&] { ++left; };
    view.update (state);
    // The false keeps the editor from sending a change message; the code should be read when
    // Return is pressed.
    codeEditor().setText ("abcd efgh", false);
    codeEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    drain();
    EXPECT_EQ (joined, juce::StringArray ("abcd efgh"));

    // The text is still in the field, so a second Return has a code to send. It must neither join
    // again nor cancel, unlike the button, which cancels in this state.
    show ([] (ViewState& s) { s.connecting = true; });
    codeEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    drain();
    EXPECT_EQ (joined.size(), 1);
    EXPECT_EQ (left, 0);
}

TEST_F (MainView, JoinButtonCancelsWhileConnecting)
{
    int joins = 0, leaves = 0;
    view.onJoinCode = [&] (const juce::String&) { ++joins; };
    view.onLeave = [&] { ++leaves; };
    show ([] (ViewState& s) { s.connecting = true; });
    // The same button serves both purposes, so the pointer found here is still good after the
    // state changes back.
    auto* join = childAt<juce::TextButton> (joinBounds().join);
    ASSERT_NE (join, nullptr);
    EXPECT_EQ (join->getButtonText(), "Cancel");
    EXPECT_EQ (ln::paper::variantOf (*join), variant::plain);
    click (*join);
    EXPECT_EQ (leaves, 1);
    EXPECT_EQ (joins, 0);

    show ([] (ViewState& s) { s.connecting = false; });
    EXPECT_EQ (join->getButtonText(), "Join");
    EXPECT_EQ (ln::paper::variantOf (*join), variant::solid);
}

TEST_F (MainView, TypedNameIsReported)
{
    juce::String reported;
    view.onNameChanged = [&] (const juce::String& name) { reported = name; };
    view.update (state);
    auto* name = childAt<juce::TextEditor> (joinBounds().name);
    ASSERT_NE (name, nullptr);
    // The true makes the editor announce the change as typing would. The callback comes later,
    // through the queue.
    name->setText ("June", true);
    drain();
    EXPECT_EQ (reported, "June");
}

TEST_F (MainView, InviteButtonsOnlyOnTheJoinPageWhileNotConnecting)
{
    const struct
    {
        const char* name;
        bool connecting, inSession, shown;
    } cases[] = { { "waiting", false, false, true }, { "connecting", true, false, false }, { "inSession", false, true, false } };
    for (const auto& c : cases)
    {
        // Both flags are set in every case, because the state carries over from the case before.
        show ([&c] (ViewState& s) {
            s.inviteFrom = "Ana";
            s.connecting = c.connecting;
            s.inSession = c.inSession;
        });
        EXPECT_EQ (button ("Not now") != nullptr, c.shown) << c.name;
        EXPECT_EQ (button ("Stop invites") != nullptr, c.shown) << c.name;
        EXPECT_EQ (childAt<juce::TextButton> (joinBounds().inviteJoin) != nullptr, c.shown) << c.name;
    }
}

// One row of the table below: the state that goes in, then the captions and variants the two
// buttons must have.
struct BandCase
{
    const char* name;
    bool playing, takeOn, muted;
    const char *record, *mute;
    int recordVariant, muteVariant;
};

// GoogleTest finds this by argument type and prints the case's name in a failure instead of its
// raw bytes.
void PrintTo (const BandCase& c, std::ostream* out) { *out << c.name; }

// Adds a parameter to the fixture, so the plain MainView tests still run once each.
class SessionButtons : public MainView, public ::testing::WithParamInterface<BandCase>
{
};

TEST_P (SessionButtons, FollowTheBand)
{
    const auto& c = GetParam();
    show ([&c] (ViewState& s) {
        s.inSession = true;
        s.playing = c.playing;
        s.takeOn = c.takeOn;
        s.muted = c.muted;
    });
    auto* record = childAt<juce::TextButton> (sessionBounds().record);
    auto* mute = childAt<juce::TextButton> (sessionBounds().mute);
    ASSERT_NE (record, nullptr);
    ASSERT_NE (mute, nullptr);
    EXPECT_EQ (record->getButtonText(), c.record);
    EXPECT_EQ (ln::paper::variantOf (*record), c.recordVariant);
    EXPECT_EQ (mute->getButtonText(), c.mute);
    EXPECT_EQ (ln::paper::variantOf (*mute), c.muteVariant);
    EXPECT_EQ (mute->getToggleState(), c.muted);
}

// A take outranks playing: "armed" has a take without playback and expects the same buttons as
// "take". Being muted outranks both for the mute button, which is then "Unmute" with the toggle
// variant in all three bands. The names become part of the test names, so they must be unique and
// hold no spaces.
INSTANTIATE_TEST_SUITE_P (
    Bands, SessionButtons,
    ::testing::Values (BandCase { "idle", false, false, false, "Record take", "Mute me", variant::onDark, variant::onDark },
                       BandCase { "idleMuted", false, false, true, "Record take", "Unmute", variant::onDark, variant::toggle },
                       BandCase { "playing", true, false, false, "Record take", "Mute me", variant::accent, variant::plain },
                       BandCase { "playingMuted", true, false, true, "Record take", "Unmute", variant::accent, variant::toggle },
                       BandCase { "take", true, true, false, "Stop take", "Mute mic", variant::black, variant::onAccent },
                       BandCase { "armed", false, true, false, "Stop take", "Mute mic", variant::black, variant::onAccent },
                       BandCase { "takeMuted", true, true, true, "Stop take", "Unmute", variant::black, variant::toggle }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MainView, MuteAsksForTheOppositeOfTheStateShown)
{
    std::vector<bool> asked;
    view.onSetMuted = [&] (bool muted) { asked.push_back (muted); };
    show ([] (ViewState& s) { s.inSession = true; });
    auto* mute = childAt<juce::TextButton> (sessionBounds().mute);
    ASSERT_NE (mute, nullptr);
    // The click leaves the state alone, so the view is still unmuted until the next show. The
    // first request is therefore true, and the one after muted is set is false.
    click (*mute);
    show ([] (ViewState& s) { s.muted = true; });
    click (*mute);
    EXPECT_EQ (asked, (std::vector<bool> { true, false }));
}

TEST_F (MainView, CloudSessionHasNoMuteButtonUntilATake)
{
    show ([] (ViewState& s) { s.inSession = s.cloudSession = true; });
    EXPECT_EQ (button ("Mute me"), nullptr);
    EXPECT_NE (button ("Record take"), nullptr);
    // The cloud session goes on; the take alone brings the button back, now with the caption for a
    // take.
    show ([] (ViewState& s) { s.takeOn = true; });
    EXPECT_NE (button ("Mute mic"), nullptr);
}

TEST_F (MainView, PlayButtonShowsAPendingRequestAndStaysOffWithoutPermission)
{
    int plays = 0, pauses = 0;
    view.onPlay = [&] { ++plays; };
    view.onPause = [&] { ++pauses; };
    // Without canControlPlayback the button is visible but disabled.
    show ([] (ViewState& s) { s.inSession = true; });
    auto* play = childAt<ln::TransportButton> (sessionBounds().play);
    ASSERT_NE (play, nullptr);
    EXPECT_FALSE (play->isEnabled());
    EXPECT_EQ (play->getButtonText(), "Play");

    // Nothing plays yet, but a request to play is waiting. The caption and the click already
    // follow the request, so a click now pauses.
    show ([] (ViewState& s) { s.canControlPlayback = s.waitingForDaw = s.requestedPlaying = true; });
    EXPECT_TRUE (play->isEnabled());
    EXPECT_EQ (play->getButtonText(), "Pause");
    EXPECT_TRUE (play->playShown);
    click (*play);
    EXPECT_EQ (pauses, 1);

    // A count-in also offers Pause, although playing is false.
    show ([] (ViewState& s) { s.waitingForDaw = false; s.playing = false; s.countingIn = true; });
    EXPECT_EQ (play->getButtonText(), "Pause");
    // requestedPlaying is still true here, but it no longer counts once waitingForDaw is false.
    // The click therefore plays.
    show ([] (ViewState& s) { s.countingIn = false; });
    click (*play);
    EXPECT_EQ (plays, 1);
}

TEST_F (MainView, MetronomeFollowsTheStateAndReportsClicks)
{
    std::vector<bool> reported;
    view.onMetronome = [&] (bool on) { reported.push_back (on); };
    show ([] (ViewState& s) { s.inSession = true; });
    auto* metronome = childAt<juce::TextButton> (sessionBounds().metronome);
    ASSERT_NE (metronome, nullptr);
    EXPECT_EQ (metronome->getButtonText(), "ON");
    click (*metronome);
    EXPECT_EQ (reported, std::vector<bool> { false });
    // The caption changes with the click itself, before any new state arrives. The update that
    // follows agrees with it and must not flip it back.
    EXPECT_EQ (metronome->getButtonText(), "OFF");
    show ([] (ViewState& s) { s.metronomeOn = false; });
    EXPECT_EQ (metronome->getButtonText(), "OFF");
    EXPECT_FALSE (metronome->getToggleState());
}

TEST_F (MainView, TimingButtonsRestWhileMeasuringOrRecording)
{
    show ([] (ViewState& s) { s.timingRunning = true; });
    EXPECT_FALSE (button ("Check timing")->isEnabled());
    // Measuring is switched off in the same step, so the take alone must be what disables the
    // session's timing button.
    show ([] (ViewState& s) { s.timingRunning = false; s.inSession = true; s.takeOn = true; });
    EXPECT_FALSE (childAt<juce::TextButton> (sessionBounds().sessionTiming)->isEnabled());
    show ([] (ViewState& s) { s.takeOn = false; });
    EXPECT_TRUE (childAt<juce::TextButton> (sessionBounds().sessionTiming)->isEnabled());
}

TEST_F (MainView, AccountButtonActsByAccountState)
{
    std::vector<const char*> raised;
    view.onSignIn = [&] { raised.push_back ("signIn"); };
    view.onCancelSignIn = [&] { raised.push_back ("cancel"); };
    view.onCloudPage = [&] { raised.push_back ("cloudPage"); };
    view.onTakesSheet = [&] (bool shown) { raised.push_back (shown ? "sheetShown" : "sheetHidden"); };
    // Account states with the caption each one gives the same button. The escaped bytes are the
    // UTF-8 form of a right arrow.
    const std::pair<int, juce::String> labels[] = {
        { 0, "Sign in" }, { 1, "Cancel" }, { 2, utf8 ("Get Keepsake \xe2\x86\x92") }, { 3, utf8 ("Your takes \xe2\x86\x92") }
    };
    for (const auto& [accountState, label] : labels)
    {
        // The copy in the capture is needed because C++17 lambdas can't capture a structured
        // binding directly.
        show ([accountState = accountState] (ViewState& s) { s.accountState = accountState; });
        auto* account = button (label);
        ASSERT_NE (account, nullptr) << label;
        click (*account);
    }
    // The callbacks here just record, so the state moves on by the loop alone. The last click
    // opens the sheet in the view itself, as the next check shows.
    EXPECT_EQ (raised, (std::vector<const char*> { "signIn", "cancel", "cloudPage", "sheetShown" }));
    EXPECT_TRUE (view.isTakesSheetShown());
}

TEST_F (MainView, TakesSheetClosesWhenKeepsakeGoesOrASessionStarts)
{
    std::vector<bool> reported;
    view.onTakesSheet = [&] (bool shown) { reported.push_back (shown); };
    show ([] (ViewState& s) { s.accountState = 3; });
    view.showTakesSheet (true);
    // Opening a sheet that is already open reports nothing.
    view.showTakesSheet (true);
    // Leaving state 3 closes the sheet and reports false. Going back to 3 does not open it again,
    // so it has to be shown once more.
    show ([] (ViewState& s) { s.accountState = 2; });
    show ([] (ViewState& s) { s.accountState = 3; });
    view.showTakesSheet (true);
    show ([] (ViewState& s) { s.inSession = true; });
    // An update without changes must not report the closing a second time. The four steps that
    // count give true, false, true, false.
    show ([] (ViewState&) {});
    EXPECT_EQ (reported, (std::vector<bool> { true, false, true, false }));
    EXPECT_FALSE (view.isTakesSheetShown());
}

TEST_F (MainView, SignOutOnlyWhenSignedIn)
{
    for (int accountState = 0; accountState <= 3; ++accountState)
    {
        show ([accountState] (ViewState& s) { s.accountState = accountState; });
        EXPECT_EQ (button ("Sign out") != nullptr, accountState >= 2) << accountState;
    }
}

TEST_F (MainView, QualityButtonNamesTheTakeFormat)
{
    view.update (state);
    EXPECT_NE (button ("Lossless (FLAC)"), nullptr);
    show ([] (ViewState& s) { s.takesUncompressed = true; });
    EXPECT_NE (button ("Uncompressed"), nullptr);
    // The caption holds just the format; the title tells a screen reader what the format is for.
    EXPECT_EQ (button ("Uncompressed")->getTitle(), "Takes sent");
}

TEST_F (MainView, WrappingAccountLineMovesTheAccountButtonDown)
{
    show ([] (ViewState& s) { s.signInError = "Sign-in failed."; });
    const auto oneLineY = button ("Sign in")->getY();
    // 96 characters no longer fit on one line, and the second line pushes the button down by 18
    // pixels. The short text afterwards must bring it back up.
    show ([] (ViewState& s) { s.signInError = juce::String::repeatedString ("Sign-in failed. ", 6); });
    EXPECT_EQ (button ("Sign in")->getY(), oneLineY + 18);
    show ([] (ViewState& s) { s.signInError = "Sign-in failed."; });
    EXPECT_EQ (button ("Sign in")->getY(), oneLineY);
}

TEST_F (MainView, HeaderTitleGivesWayToTheConnectionLineAndThePill)
{
    // The wordmark starts at x 16 and is drawn at height 25. The pill's place is measured from its
    // right end.
    const auto wordmarkEnd = 16.0f + ln::paper::wordmarkWidth (25.0f);
    view.setSize (700, 560);
    show ([] (ViewState& s) {
        s.inSession = s.onCall = true;
        s.producerName = "Marisol Vega-Oyelaran";
        s.connectionWeakness = 3;
        s.secondsLate = 4.02;
    });
    // At 700 pixels the long name and the connection line leave no room for the title, so the pill
    // follows the wordmark with a gap of 12.
    auto header = view.headerLayout();
    EXPECT_FALSE (header.titleShown());
    EXPECT_FLOAT_EQ (header.pillX, wordmarkEnd + 12.0f);

    view.setSize (1280, 800);
    // The layout was copied before the resize, so it has to be fetched again. With the title
    // shown, its width and 26 pixels of gaps lie before the pill.
    header = view.headerLayout();
    EXPECT_TRUE (header.titleShown());
    EXPECT_FLOAT_EQ (header.pillX, wordmarkEnd + header.titleWidth + 26.0f);
}

TEST_F (MainView, DarkPaletteRecoloursThePageAndThePlaceholders)
{
    view.update (state);
    const auto code = joinBounds().code;
    // Leaves out the editor's bottom rule, whose colour could be taken for text, and keeps to the
    // left part where the placeholder stands.
    const auto placeholder = code.withTrimmedBottom (2).withWidth (120);
    auto image = uitest::paintOn (view, juce::Colours::white);
    EXPECT_TRUE (uitest::shows (image, placeholder, ln::paper::palette().inkFaint, 12));

    ln::paper::setDark (true);
    // setDark changes the shared palette; the view has to be told separately so that colours
    // already handed to its children are replaced.
    view.paletteChanged();
    image = uitest::paintOn (view, juce::Colours::white);
    const auto& dark = ln::paper::palette();
    EXPECT_TRUE (uitest::near (image.getPixelAt (600, 450), dark.paper, 2));
    EXPECT_TRUE (uitest::shows (image, placeholder, dark.inkFaint, 12));
    EXPECT_FALSE (uitest::shows (image, placeholder, juce::Colour (0xff8a8a84), 4));   // the light placeholder grey
    // A strip one pixel high across the full width at y 45, where the header's rule must be in the
    // dark palette's ink.
    EXPECT_TRUE (uitest::shows (image, { 0, 45, view.getWidth(), 1 }, dark.ink, 2));
}

TEST_F (MainView, TypedTextTakesTheDarkInkToo)
{
    view.update (state);
    // The text goes in while the palette is light. A JUCE editor keeps the colour its text was
    // inserted with, so setting a new text colour alone would leave these letters as they were.
    codeEditor().setText ("ABCD-EFGH", false);
    ln::paper::setDark (true);
    view.paletteChanged();
    const auto image = uitest::paintOn (view, juce::Colours::white);
    // Above the editor's bottom rule only the letters can take the light dark-mode ink.
    EXPECT_TRUE (uitest::shows (image, joinBounds().code.withTrimmedBottom (2).withWidth (120), ln::paper::palette().ink, 12));
}
} // namespace
