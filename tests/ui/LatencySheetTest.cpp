/*
 * Drives the timing sheet in two settings: alone on a parent component with its callbacks
 * recorded, and inside the main view, which opens it and passes it view states. Tests choose a
 * step with show() or reach it through buttons and keys, then check the step, texts, bounds or
 * pixels. Button clicks are posted as messages, so the queue has to run before their effects can
 * be seen. In the view, the step shown depends on the sequence of running and failed flags since
 * the start, not on the latest state alone.
 */
#include "Pixels.h"
#include "ViewFixture.h"
#include "ui/LatencySheet.h"
#include "ui/LookAndFeel.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
using ln::LatencySheet;
using ln::ViewState;
using Variant = ln::paper::ButtonVariant;
using Step = LatencySheet::Step;

// The sheet's buttons, found by what they say among those it shows.
juce::TextButton* shownButton (juce::Component& sheet, const juce::String& text)
{
    // Looks at direct children and returns the first match. Hidden buttons are passed over even if
    // their text fits, since the sheet may keep buttons that the current step doesn't use.
    for (auto* child : sheet.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            if (b->isVisible() && b->getButtonText() == text)
                return b;
    return nullptr;
}

// Keeps the order of the children, so comparing the result with a list checks the order as well as
// the texts, and also that no further button is visible.
std::vector<juce::String> shownButtonTexts (juce::Component& sheet)
{
    std::vector<juce::String> texts;
    for (auto* child : sheet.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->isVisible())
            texts.push_back (b->getButtonText());
    return texts;
}

constexpr int cx = 392, cy = 280;   // the centre of a sheet of the main view's first size

// A sheet of the main view's first size, on a parent as in the view, recording what it asks for.
class Sheet : public ::testing::Test
{
protected:
    Sheet()
    {
        parent.setSize (784, 560);
        parent.addChildComponent (sheet);
        sheet.setBounds (parent.getLocalBounds());
        sheet.setVisible (true);
        // Each start is recorded with its mode, so the length of the list tells how often a
        // measurement was asked for and its entries tell which kind.
        sheet.onStart = [this] (bool clapMode) { started.push_back (clapMode); };
        sheet.onStop = [this] { ++stops; };
    }

    void TearDown() override { ln::paper::setDark (false); }

    // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
    // line. triggerClick() merely posts the click; runPosted() delivers it, so callers can check
    // the outcome right away.
    void click (const juce::String& text)
    {
        auto* b = shownButton (sheet, text);
        ASSERT_NE (b, nullptr) << "no button \"" << text << "\"";
        b->triggerClick();
        lntest::runPosted();
    }

    // Declared before the sheet, so the sheet is destroyed first and can leave a parent that still
    // exists.
    juce::Component parent;
    LatencySheet sheet;
    std::vector<bool> started;
    int stops = 0;
};

struct ButtonsCase
{
    const char* name;
    Step step;
    bool clapMode;
    std::optional<const char*> primary;   // shown, with this text
    const char* secondary;
    // Just the x varies between steps; the row and the size of the secondary button stay the same.
    int secondaryX;
    bool clapInstead;
};

void PrintTo (const ButtonsCase& c, std::ostream* out) { *out << c.name; }

class SheetButtons : public Sheet, public ::testing::WithParamInterface<ButtonsCase>
{
};

TEST_P (SheetButtons, FollowTheStepAndMode)
{
    const auto& c = GetParam();
    sheet.show (c.step, c.clapMode);
    EXPECT_EQ (sheet.currentStep(), c.step);
    EXPECT_EQ (sheet.isClapMode(), c.clapMode);

    // Built in the order in which the sheet holds its buttons: primary, secondary, then the link.
    // A step without a primary button begins with the secondary one.
    std::vector<juce::String> expected;
    if (c.primary)
        expected.push_back (*c.primary);
    expected.push_back (c.secondary);
    if (c.clapInstead)
        expected.push_back ("Clap along instead");
    EXPECT_EQ (shownButtonTexts (sheet), expected);

    if (c.primary)
    {
        auto* primary = shownButton (sheet, *c.primary);
        EXPECT_EQ (primary->getBounds(), juce::Rectangle<int> (cx + 164, cy + 150, 132, 36));
        EXPECT_EQ (ln::paper::variantOf (*primary), Variant::solid);
    }
    auto* secondary = shownButton (sheet, c.secondary);
    EXPECT_EQ (secondary->getBounds(), juce::Rectangle<int> (c.secondaryX, cy + 150, 112, 36));
    EXPECT_EQ (ln::paper::variantOf (*secondary), Variant::plain);
    if (c.clapInstead)
    {
        auto* clapInstead = shownButton (sheet, "Clap along instead");
        EXPECT_EQ (clapInstead->getBounds(), juce::Rectangle<int> (cx - 288, cy + 150, 180, 36));
        EXPECT_EQ (ln::paper::variantOf (*clapInstead), Variant::link);
    }
}

// The right edge of the button group stays put. The primary button spans 556 to 688. Alone, the
// secondary one starts at 576 and, 112 wide, also ends at 688; beside the primary it starts at 432
// and ends at 544, leaving a gap of 12.
constexpr int besidePrimary = cx + 164 - 124, alone = cx + 184;

// The link to clap mode is expected in one row: after a failure outside clap mode. In clap mode
// there is nothing left to switch to.
INSTANTIATE_TEST_SUITE_P (
    Steps, SheetButtons,
    ::testing::Values (ButtonsCase { "intro", LatencySheet::intro, false, "Start test", "Cancel", besidePrimary, false },
                       ButtonsCase { "introClap", LatencySheet::intro, true, "Start test", "Cancel", besidePrimary, false },
                       ButtonsCase { "listening", LatencySheet::listening, false, std::nullopt, "Stop", alone, false },
                       ButtonsCase { "listeningClap", LatencySheet::listening, true, std::nullopt, "Stop", alone, false },
                       ButtonsCase { "allSet", LatencySheet::allSet, false, "Done", "Run again", besidePrimary, false },
                       ButtonsCase { "allSetClap", LatencySheet::allSet, true, "Done", "Run again", besidePrimary, false },
                       ButtonsCase { "failed", LatencySheet::didntCatchThat, false, "Try again", "Cancel", besidePrimary, true },
                       ButtonsCase { "failedClap", LatencySheet::didntCatchThat, true, "Try again", "Cancel", besidePrimary,
                                     false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Sheet, SaysWhatEachStepIsAboutInEitherMode)
{
    ViewState s;
    s.latencyText = "5.3 ms";
    s.micName = "USB Mic";
    s.headphonesName = "Studio Phones";
    // Set once, before any step is shown, so the sheet has to remember the names and the latency
    // through every later show().
    sheet.setState (s);
    const struct
    {
        Step step;
        bool clapMode;
        // The lead is compared by its beginning, so a row can give as much of a long text as it
        // needs. The other texts must match in full.
        const char *title, *heard, *bracket, *leadStart;
        std::vector<const char*> items;
    } cases[] = {
        { LatencySheet::intro, false, "Line up your takes", "Heard", "The delay", "Your computer delays sound",
          { "Turn your headphones up to a normal level.", "Hold an earcup or earbud right against the mic.",
            "Stay quiet for the six clicks, about 4 seconds." } },
        { LatencySheet::intro, true, "Clap along", "Your clap", "The delay", "Earbuds are too quiet",
          { "Keep your headphones on at a normal level.", "Clap sharply, right on each click.",
            "Eight clicks, about 6 seconds. The first two are for finding the beat." } },
        { LatencySheet::listening, false, "Listening...", "Heard", "The delay", "Keep it against the mic", {} },
        { LatencySheet::listening, true, "Clap on each click", "Your clap", "The delay", "Find the beat", {} },
        { LatencySheet::allSet, false, "All set", "Heard", "5.3 ms",
          "Measured and saved for USB Mic with Studio Phones. Run it again if you change your mic or headphones.", {} },
        { LatencySheet::allSet, true, "All set", "Your clap", "5.3 ms", "Measured and saved for USB Mic", {} },
        { LatencySheet::didntCatchThat, false, "Didn't catch that", "Heard", "The delay",
          "The mic didn't hear the clicks clearly, so nothing was changed.",
          { "Turn your headphones up.", "Press the earcup or earbud right against the mic.",
            "Check the right mic is picked in Mic & speakers." } },
        { LatencySheet::didntCatchThat, true, "Didn't catch that", "Your clap", "The delay",
          "The mic didn't catch your claps clearly, so nothing was changed.",
          { "Clap louder, close to the mic.", "Clap right on each click, not between.",
            "Check the right mic is picked in Mic & speakers." } },
    };
    // The steps follow one another on the same sheet, so a list or latency left over from the row
    // before would show up as a mismatch.
    for (const auto& c : cases)
    {
        sheet.show (c.step, c.clapMode);
        const auto t = sheet.texts();
        SCOPED_TRACE (c.title);
        EXPECT_EQ (t.title, c.title);
        EXPECT_EQ (t.heardCaption, c.heard);
        EXPECT_EQ (t.bracketCaption, c.bracket);
        EXPECT_TRUE (t.lead.startsWith (c.leadStart)) << t.lead;
        EXPECT_EQ (t.items, juce::StringArray (c.items.data(), (int) c.items.size()));
        EXPECT_EQ (t.latency, c.step == LatencySheet::allSet ? "5.3 ms" : "");
        // Compares two booleans: the progress text must be filled while listening and empty on the
        // other steps.
        EXPECT_EQ (t.progress.isEmpty(), c.step != LatencySheet::listening);
    }
}

// The count is clamped to the clicks of the mode. Before the first click, 0 reads as "Click 1"; 9
// of 6 reads as "Click 6 of 6". In clap mode the note changes once the two beat-finding clicks are
// over: at 2 it still says they don't count, at 3 it asks to keep clapping.
TEST_F (Sheet, ProgressCountsTheClicksPlayed)
{
    const struct
    {
        bool clapMode;
        int heard;
        const char *progress, *note;
    } cases[] = {
        { false, 0, "Click 1 of 6", "Keep it against the mic for all six clicks." },
        { false, 1, "Click 1 of 6", "Keep it against the mic for all six clicks." },
        { false, 3, "Click 3 of 6", "Keep it against the mic for all six clicks." },
        { false, 9, "Click 6 of 6", "Keep it against the mic for all six clicks." },
        { true, 0, "Click 1 of 8", "Find the beat: these two don't count." },
        { true, 2, "Click 2 of 8", "Find the beat: these two don't count." },
        { true, 3, "Click 3 of 8", "Keep clapping on every click." },
        { true, 8, "Click 8 of 8", "Keep clapping on every click." },
    };
    for (const auto& c : cases)
    {
        ViewState s;
        s.timingRunning = true;
        s.timingClicksHeard = c.heard;
        // The state arrives before the step here, so show() must keep the click count it finds and
        // not start again from 0.
        sheet.setState (s);
        sheet.show (LatencySheet::listening, c.clapMode);
        EXPECT_EQ (sheet.texts().progress, c.progress);
        EXPECT_EQ (sheet.texts().lead, c.note) << c.progress;
    }
}

// The tolerance of 8 allows for slight blending where shapes are drawn with smooth edges.
bool signalAt (const juce::Image& image, int x, int y)
{
    return uitest::near (image.getPixelAt (x, y), ln::paper::palette().signal, 8);
}

// The dots lie on one row of the right column; a heard dot is filled at its centre, one still to come is not.
TEST_F (Sheet, DotsFillAsTheClicksPlayGreyForTheBeatFindingClaps)
{
    const auto& p = ln::paper::palette();
    // This is the left edge of the first dot, 392 - 320 + 308 = 380. A dot's centre lies 7 px
    // further right, so the dots are sampled at 387, 413, 439 and so on, or in clap mode at 387,
    // 411, 435.
    const int column = cx - 320 + 308;
    const struct
    {
        bool clapMode;
        int spacing;
        // With three clicks heard, three dots are filled in both modes. In clap mode the first two
        // are the soft ink of the beat-finding claps, which leaves the third as the first in
        // signal colour.
        std::vector<juce::Colour> centres;
    } cases[] = {
        { false, 26, { p.signal, p.signal, p.signal, p.paper, p.paper, p.paper } },
        { true, 24, { p.inkSoft, p.inkSoft, p.signal, p.paper, p.paper, p.paper, p.paper, p.paper } },
    };
    for (const auto& c : cases)
    {
        ViewState s;
        s.timingClicksHeard = 3;
        sheet.setState (s);
        sheet.show (LatencySheet::listening, c.clapMode);
        const auto image = uitest::paintOn (parent, p.paper);
        // The third dot is the first that is signal-coloured in both modes; its centre row is the dots' row.
        const int thirdX = column + 2 * c.spacing + 7;
        std::optional<int> row;
        // Searches downwards and stops at the first hit. The second sample, 6 px lower, must have
        // the colour too, which rules out thin strokes; the first hit is near the top of the dot,
        // so 6 px below it is about the middle.
        for (int y = cy - 98; y < cy + 120 && ! row; ++y)
            if (signalAt (image, thirdX, y) && signalAt (image, thirdX, y + 6))
                row = y + 6;
        ASSERT_TRUE (row.has_value()) << "no dots drawn";
        for (size_t i = 0; i < c.centres.size(); ++i)
            EXPECT_TRUE (uitest::near (image.getPixelAt (column + (int) i * c.spacing + 7, *row), c.centres[i], 8))
                << "dot " << i << (c.clapMode ? " in clap mode" : "");
        // Past the last dot the row is bare paper.
        const int pastLast = column + (int) c.centres.size() * c.spacing + 7;
        EXPECT_TRUE (uitest::near (image.getPixelAt (pastLast, *row), p.paper, 2));
    }
}

TEST_F (Sheet, DimsTheViewBehindMoreWhenDark)
{
    for (const bool dark : { false, true })
    {
        ln::paper::setDark (dark);
        sheet.show (LatencySheet::intro, false);
        const auto image = uitest::paintOn (parent, juce::Colours::white);
        // (5, 5) is outside the sheet's card, where the white behind shows through dimmed: 153 is
        // 60% of 255 and 102 is 40%. The next pixel checked, at (392, 80), is on the card, which
        // must stay undimmed paper in both modes.
        EXPECT_NEAR (image.getPixelAt (5, 5).getRed(), dark ? 102 : 153, 1);
        EXPECT_EQ (image.getPixelAt (cx, cy - 200), ln::paper::palette().paper);
    }
}

TEST_F (Sheet, ReturnStartsFromTheIntroInItsMode)
{
    for (const bool clapMode : { false, true })
    {
        sheet.show (LatencySheet::intro, clapMode);
        // The return value says that the key was taken. The start itself is posted like a click,
        // hence the run of the queue before the step is checked.
        EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        lntest::runPosted();
        EXPECT_EQ (sheet.currentStep(), LatencySheet::listening);
    }
    EXPECT_EQ (started, (std::vector<bool> { false, true }));
    // While listening there is no primary button: Return is left alone.
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    lntest::runPosted();
    // Still two: the key pressed while listening must not have started a third measurement, not
    // even through a posted message.
    EXPECT_EQ (started.size(), 2u);
}

TEST_F (Sheet, EscapeClosesExceptWhileListening)
{
    for (const auto step :
         { LatencySheet::intro, LatencySheet::listening, LatencySheet::allSet, LatencySheet::didntCatchThat })
    {
        // The pass before may have closed the sheet, so it is made visible again for this step.
        sheet.setVisible (true);
        sheet.show (step, false);
        // Escape is taken on every step, also while listening, where it closes nothing. A running
        // measurement is thus ended by the Stop button and not by this key.
        EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_EQ (sheet.isVisible(), step == LatencySheet::listening) << step;
    }
    // Closing with Escape is not a cancellation: neither callback runs.
    EXPECT_EQ (stops, 0);
    EXPECT_TRUE (started.empty());
}

TEST_F (Sheet, StopEndsTheMeasurementAndCloses)
{
    sheet.show (LatencySheet::intro, true);
    click ("Start test");
    // No state has been passed in between, so this works because starting moves the sheet to the
    // listening step by itself.
    click ("Stop");
    EXPECT_EQ (stops, 1);
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (started, std::vector<bool> { true });
}

TEST_F (Sheet, ButtonsOfTheResultSteps)
{
    sheet.show (LatencySheet::allSet, true);
    // Starts at once in the mode the sheet was in, without going back through the intro.
    click ("Run again");
    EXPECT_EQ (sheet.currentStep(), LatencySheet::listening);
    EXPECT_EQ (started, std::vector<bool> { true });

    sheet.show (LatencySheet::didntCatchThat, false);
    click ("Try again");
    EXPECT_EQ (started, (std::vector<bool> { true, false }));

    sheet.show (LatencySheet::didntCatchThat, false);
    // Unlike "Try again", this starts nothing. It leads to the intro of clap mode, because the
    // user needs other instructions first, so the count of starts remains two.
    click ("Clap along instead");
    EXPECT_EQ (sheet.currentStep(), LatencySheet::intro);
    EXPECT_TRUE (sheet.isClapMode());
    EXPECT_EQ (started.size(), 2u);

    using Closing = std::pair<Step, const char*>;
    // These steps have no measurement under way, so their closing buttons hide the sheet without
    // asking for a stop.
    for (const auto& [step, text] : { Closing { LatencySheet::allSet, "Done" }, Closing { LatencySheet::intro, "Cancel" },
                                      Closing { LatencySheet::didntCatchThat, "Cancel" } })
    {
        sheet.setVisible (true);
        sheet.show (step, false);
        click (text);
        EXPECT_FALSE (sheet.isVisible()) << text;
    }
    EXPECT_EQ (stops, 0);
    EXPECT_EQ (started.size(), 2u);
}

// The sheet as the main view opens it and tells it how the measurement goes.
class TimingSheetInView : public uitest::MainView
{
protected:
    TimingSheetInView()
    {
        view.onStartTimingCheck = [this] (bool clapMode) { started.push_back (clapMode); };
        view.onCancelTimingCheck = [this] { ++cancels; };
        view.setVisible (true);   // for finding what a click would reach
    }

    // Found by type among the view's direct children. It throws because a reference cannot be null
    // and because ASSERT macros can't be used in a function that returns a value.
    LatencySheet& sheet()
    {
        for (auto* child : view.getChildren())
            if (auto* found = dynamic_cast<LatencySheet*> (child))
                return *found;
        throw std::logic_error ("the view has no timing sheet");
    }

    // Takes the same way as a user, through the view's button and then the sheet's. When an ASSERT
    // here fails, the calling test still continues.
    void openAndStart (bool inSession)
    {
        show ([inSession] (ViewState& s) { s.inSession = inSession; });
        auto* checkTiming = button ("Check timing");
        ASSERT_NE (checkTiming, nullptr);
        click (*checkTiming);
        ASSERT_TRUE (sheet().isVisible());
        auto* start = shownButton (sheet(), "Start test");
        ASSERT_NE (start, nullptr);
        click (*start);
    }

    std::vector<bool> started;
    int cancels = 0;
};

TEST_F (TimingSheetInView, EitherCheckTimingButtonOpensTheIntroOverTheWholeView)
{
    for (const bool inSession : { false, true })
    {
        show ([inSession] (ViewState& s) { s.inSession = inSession; });
        // Leaves the sheet on another step and in clap mode, so that opening it has to reset both
        // and can't pass by having been right already.
        sheet().show (LatencySheet::didntCatchThat, true);
        sheet().setVisible (false);
        auto* checkTiming = button ("Check timing");
        ASSERT_NE (checkTiming, nullptr) << inSession;
        click (*checkTiming);
        EXPECT_TRUE (sheet().isVisible());
        EXPECT_EQ (sheet().currentStep(), LatencySheet::intro);
        EXPECT_FALSE (sheet().isClapMode());
        EXPECT_EQ (sheet().getBounds(), view.getLocalBounds());
        // In front: a click anywhere on it reaches the sheet, not the page behind.
        EXPECT_EQ (view.getComponentAt (view.getLocalBounds().getCentre()), &sheet());
        // This point near the left edge is in the dimmed area beside the card, which must catch
        // clicks too.
        EXPECT_EQ (view.getComponentAt (5, 100), &sheet());
    }
    // The sheet is open at this point and must follow the view's new size.
    view.setSize (1000, 700);
    EXPECT_EQ (sheet().getBounds(), view.getLocalBounds());
}

// A measurement counts as finished when running goes from true to false after the start, so a
// state that has not begun running, as in "notYetRunning", leaves the sheet listening. A failure
// needs no such change: in "noDevice" it ends the wait without the flag for running ever having
// been set.
TEST_F (TimingSheetInView, ShowsTheResultWhenTheMeasurementEnds)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<bool, bool>> updates;   // timingRunning, timingFailed, after the start
        Step shown;
    } cases[] = {
        { "measured", { { true, false }, { true, false }, { false, false } }, LatencySheet::allSet },
        { "heardNothing", { { true, false }, { false, true } }, LatencySheet::didntCatchThat },
        { "noDevice", { { false, true } }, LatencySheet::didntCatchThat },
        { "stillRunning", { { true, false }, { true, false } }, LatencySheet::listening },
        { "notYetRunning", { { false, false } }, LatencySheet::listening },
    };
    for (const auto& c : cases)
    {
        // Clears the flags first, so that a failure from the row before is not taken for the
        // result of the next measurement.
        show ([] (ViewState& s) { s.timingRunning = s.timingFailed = false; });
        openAndStart (false);
        // The bindings are copied into new captures because C++17 does not let a lambda capture a
        // structured binding directly.
        for (const auto& [running, failed] : c.updates)
            show ([running = running, failed = failed] (ViewState& s) {
                s.timingRunning = running;
                s.timingFailed = failed;
            });
        EXPECT_EQ (sheet().currentStep(), c.shown) << c.name;
        EXPECT_TRUE (sheet().isVisible()) << c.name;
    }
    // One start for each row, none of them in clap mode: showing a result must not start another
    // measurement.
    EXPECT_EQ (started, std::vector<bool> (std::size (cases), false));
}

TEST_F (TimingSheetInView, AResultStepStaysPutAndTheSheetReadsEveryState)
{
    openAndStart (true);
    show ([] (ViewState& s) { s.timingRunning = true; s.timingClicksHeard = 4; });
    EXPECT_EQ (sheet().texts().progress, "Click 4 of 6");
    // The end of the run and the new latency come in one state, so the sheet has to take over the
    // text along with the step change.
    show ([] (ViewState& s) { s.timingRunning = false; s.latencyText = "5.3 ms"; });
    EXPECT_EQ (sheet().currentStep(), LatencySheet::allSet);
    EXPECT_EQ (sheet().texts().latency, "5.3 ms");
    // A failure reported later belongs to no measurement the sheet is waiting for.
    show ([] (ViewState& s) { s.timingFailed = true; });
    EXPECT_EQ (sheet().currentStep(), LatencySheet::allSet);
}

TEST_F (TimingSheetInView, StopCancelsTheCheckThroughTheView)
{
    openAndStart (false);
    show ([] (ViewState& s) { s.timingRunning = true; });
    auto* stop = shownButton (sheet(), "Stop");
    ASSERT_NE (stop, nullptr);
    // The sheet's stop request must come out of the view as its cancel callback, once, and the
    // sheet closes without waiting for a state that confirms it.
    click (*stop);
    EXPECT_EQ (cancels, 1);
    EXPECT_FALSE (sheet().isVisible());
    EXPECT_EQ (started, std::vector<bool> { false });
}
} // namespace
