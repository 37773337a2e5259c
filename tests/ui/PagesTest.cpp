/*
 * Drives the main view through whole states and checks what reaches its widgets and its pixels. A
 * test edits the view state, pushes it into the view, then finds controls by the bounds the layout
 * gives, or paints the view on white and samples single pixels. The geometry tests run once per
 * window size and take expected positions from the layout functions for that size, so a drawing
 * that drifts from the layout fails.
 */
#include "Pixels.h"
#include "ViewFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using ln::ViewState;
using uitest::MainView;
namespace layout = ln::layout;

// Builds a one-click event at half the component's height. The press position equals the current
// one, so the event carries no drag distance, and x is in the component's own coordinates.
juce::MouseEvent mouseOn (juce::Component& component, float x, bool buttonDown)
{
    const juce::Point<float> position (x, (float) component.getHeight() / 2.0f);
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             buttonDown ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             position,
             now,
             1,
             false };
}

class Pages : public MainView
{
protected:
    juce::Image painted() { return uitest::paintOn (view, juce::Colours::white); }

    // Allows a difference of 2 in red, green and blue; alpha isn't compared.
    bool inkAt (const juce::Image& image, int x, int y) { return uitest::near (image.getPixelAt (x, y), ink(), 2); }

    static juce::Colour ink() { return ln::paper::palette().ink; }

    // Looked up afresh on each call by bounds and type. The tests read a null result as "not on
    // this page".
    juce::ToggleButton* countInBox() { return childAt<juce::ToggleButton> (sessionBounds().countIn); }
    juce::TextButton* metronomeButton() { return childAt<juce::TextButton> (sessionBounds().metronome); }
    juce::Slider* metronomeSlider() { return childAt<juce::Slider> (sessionBounds().metronomeSlider); }
};

TEST_F (Pages, TheSessionDecidesWhichPageShows)
{
    // In the band's place the join page has bare paper and the idle session page its ink band.
    const auto bandProbe = layout::sessionDrawing (view.getWidth(), view.getHeight()).band.getCentre().withX (5);
    // Enters and leaves twice, so controls left behind by the page before are caught too.
    for (const bool inSession : { false, true, false, true, false })
    {
        show ([inSession] (ViewState& s) { s.inSession = inSession; });
        EXPECT_EQ (childAt<juce::TextEditor> (joinBounds().code) != nullptr, ! inSession);
        EXPECT_EQ (button ("Join") != nullptr, ! inSession);
        EXPECT_EQ (button ("Leave") != nullptr, inSession);
        EXPECT_EQ (childAt<ln::TransportButton> (sessionBounds().play) != nullptr, inSession);
        EXPECT_EQ (inkAt (painted(), bandProbe.x, bandProbe.y), inSession);
    }
}

TEST_F (Pages, TypedCodeAndNameSurviveASession)
{
    view.update (state);
    // The false holds back the editor's change message, so the text is only placed in the field.
    codeEditor().setText ("ABCD-EFGH", false);
    show ([] (ViewState& s) { s.inSession = true; });
    show ([] (ViewState& s) { s.inSession = false; });
    EXPECT_EQ (codeEditor().getText(), "ABCD-EFGH");
}

TEST_F (Pages, SwitchesAndLevelShowTheStoredSettingsWithoutReportingThem)
{
    // One counter serves the three callbacks, so the zero at the end covers both switches and the
    // level.
    int reported = 0;
    view.onCountIn = view.onMetronome = [&] (bool) { ++reported; };
    view.onMetronomeLevel = [&] (float) { ++reported; };
    show ([] (ViewState& s) { s.inSession = true; });
    ASSERT_NE (countInBox(), nullptr);
    ASSERT_NE (metronomeSlider(), nullptr);
    EXPECT_TRUE (countInBox()->getToggleState());
    EXPECT_DOUBLE_EQ (metronomeSlider()->getValue(), (double) ViewState().metronomeLevel);

    // The rows hold the four combinations of the two switches, and the level at both of its ends,
    // 0 and 1.
    const struct
    {
        bool countIn, metronome;
        float level;
    } stored[] = { { false, false, 0.2f }, { true, true, 0.9f }, { false, true, 0.0f }, { true, false, 1.0f } };
    for (const auto& c : stored)
    {
        show ([&c] (ViewState& s) {
            s.countInOn = c.countIn;
            s.metronomeOn = c.metronome;
            s.metronomeLevel = c.level;
        });
        EXPECT_EQ (countInBox()->getToggleState(), c.countIn);
        EXPECT_EQ (metronomeButton()->getToggleState(), c.metronome);
        EXPECT_EQ (metronomeButton()->getButtonText(), c.metronome ? "ON" : "OFF");
        EXPECT_NEAR (metronomeSlider()->getValue(), c.level, 1e-6);
    }
    // JUCE controls can deliver change messages later through the message loop, so the queue is
    // drained before the count is read.
    drain();
    EXPECT_EQ (reported, 0);
}

TEST_F (Pages, AHeldMetronomeLevelIsNotPulledBackByTheState)
{
    std::vector<float> levels;
    view.onMetronomeLevel = [&] (float level) { levels.push_back (level); };
    show ([] (ViewState& s) {
        s.inSession = true;
        s.metronomeLevel = 0.2f;
    });
    auto& slider = *metronomeSlider();
    // The press alone moves the value: 8 px from the right edge gives a level above 0.8, with no
    // drag event sent.
    slider.mouseDown (mouseOn (slider, (float) slider.getWidth() - 8.0f, true));
    // Must stop the test here if nothing was reported, since back() on an empty vector is
    // undefined.
    ASSERT_FALSE (levels.empty());
    const auto dragged = levels.back();
    EXPECT_GT (dragged, 0.8f);

    // The controller has not stored the new level yet: the tick still says 0.2.
    show ([] (ViewState&) {});
    EXPECT_NEAR (slider.getValue(), dragged, 1e-6);

    // Releasing hands the slider back to the state, so the next update moves it to 0.3.
    slider.mouseUp (mouseOn (slider, (float) slider.getWidth() - 8.0f, false));
    show ([] (ViewState& s) { s.metronomeLevel = 0.3f; });
    EXPECT_NEAR (slider.getValue(), 0.3, 1e-6);
}

struct WindowSize
{
    int width, height;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// WindowSize. Without it a failure would print the raw bytes.
void PrintTo (const WindowSize& size, std::ostream* out) { *out << size.width << "x" << size.height; }

// Pages is already a GoogleTest fixture, so the parameter comes in through WithParamInterface
// rather than TestWithParam.
class DrawnGeometry : public Pages, public ::testing::WithParamInterface<WindowSize>
{
protected:
    // The size is set before a state is shown, so the painting and the expected layout both use
    // the parameter's size.
    void SetUp() override { view.setSize (GetParam().width, GetParam().height); }
};

TEST_P (DrawnGeometry, SessionRulesAndBandSitWhereTheLayoutSays)
{
    show ([] (ViewState& s) {
        s.inSession = true;
        s.playing = true;   // the band in the light rule colour, so the ink rule under it stands out
    });
    const auto image = painted();
    const auto d = layout::sessionDrawing (view.getWidth(), view.getHeight());
    const auto headerRule = layout::headerRule (view.getWidth());
    std::vector<juce::Rectangle<int>> rules (d.rules.begin(), d.rules.end());
    rules.push_back (headerRule);
    for (const auto& rule : rules)
    {
        EXPECT_TRUE (inkAt (image, 5, rule.getY())) << rule.getY();
        EXPECT_TRUE (inkAt (image, rule.getRight() - 5, rule.getY())) << rule.getY();
        // Ink on the rule's first row and none on the row above pins its top edge exactly.
        EXPECT_FALSE (inkAt (image, 5, rule.getY() - 1)) << rule.getY();
    }
    const auto& p = ln::paper::palette();
    EXPECT_TRUE (uitest::near (image.getPixelAt (5, d.band.getY()), p.rule, 2));
    // A JUCE rectangle's bottom is exclusive, so the band's last row is one less.
    EXPECT_TRUE (uitest::near (image.getPixelAt (5, d.band.getBottom() - 1), p.rule, 2));
    EXPECT_TRUE (uitest::near (image.getPixelAt (d.metronomeSeparator.getX(), d.metronomeSeparator.getCentreY()), p.rule, 2));
}

TEST_P (DrawnGeometry, JoinRulesSitWhereTheLayoutSays)
{
    view.update (state);
    const auto image = painted();
    const auto d = layout::joinDrawing (view.getWidth(), view.getHeight());
    const auto& p = ln::paper::palette();
    const auto middle = d.divider.getCentreY();
    EXPECT_TRUE (inkAt (image, d.divider.getX(), middle));
    // No ink in the columns on either side means the divider is exactly one pixel wide.
    EXPECT_FALSE (inkAt (image, d.divider.getX() - 1, middle));
    EXPECT_FALSE (inkAt (image, d.divider.getX() + 1, middle));
    EXPECT_TRUE (inkAt (image, 5, d.footerRule.getY()));
    EXPECT_FALSE (inkAt (image, 5, d.footerRule.getY() - 1));

    std::vector<juce::Rectangle<int>> lightRules { d.accountRule };
    for (const auto& row : d.rows)
        lightRules.push_back (row.rule);
    for (const auto& rule : lightRules)
    {
        // Samples 2 px inside both ends, then the row below the left one, which must be paper
        // again: the rule is one pixel high.
        EXPECT_TRUE (uitest::near (image.getPixelAt (rule.getX() + 2, rule.getY()), p.rule, 2)) << rule.toString();
        EXPECT_TRUE (uitest::near (image.getPixelAt (rule.getRight() - 2, rule.getY()), p.rule, 2)) << rule.toString();
        EXPECT_TRUE (uitest::near (image.getPixelAt (rule.getX() + 2, rule.getY() + 1), p.paper, 2)) << rule.toString();
    }
}

INSTANTIATE_TEST_SUITE_P (Windows, DrawnGeometry,
                          ::testing::Values (WindowSize { 784, 560 }, WindowSize { 1100, 720 }, WindowSize { 1400, 900 }),
                          [] (const auto& info) {
                              // GoogleTest accepts letters, digits and underscores in these names,
                              // so sizes read like 784x560.
                              return std::to_string (info.param.width) + "x" + std::to_string (info.param.height);
                          });
} // namespace
