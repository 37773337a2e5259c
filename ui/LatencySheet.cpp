/*
 * Runs the timing check as a small state machine and paints it by hand. The current step and mode
 * decide which buttons show, what they say and what is drawn, and show() is where both are set.
 * Clicks and keys lead to startMeasuring() or close(), which raise onStart and onStop; the owner
 * answers with show() and the resulting step. paint() collects the words from texts() and passes
 * them to one draw method per step. setState() only stores a copy of the view state, so new click
 * counts or results appear at the next repaint.
 */
#include "ui/LatencySheet.h"

#include "ui/LookAndFeel.h"
#include "ui/PageTools.h"
#include "ui/Palette.h"

#include <algorithm>
#include <iterator>

namespace ln
{
namespace
{
    using pages::raise;
    using Variant = paper::ButtonVariant;

    // The right column ends at 308 + 300 = 608, which leaves the same 32 px margin in the 640 px
    // panel that the left side uses.
    constexpr int panelWidth = 640, panelHeight = 420;
    constexpr int columnOffset = 308, columnWidth = 300;
    constexpr float textSize = 13.0f;
    constexpr int dotSize = 14;

    // Texts that differ by mode: click mode first, clap mode second.
    struct ByMode
    {
        const char* click;
        const char* clap;

        const char* in (bool clapMode) const { return clapMode ? clap : click; }
    };

    // Indexed directly by LatencySheet::Step, so the rows must keep the order of that enum: intro,
    // listening, allSet, didntCatchThat.
    const ByMode titles[] = {
        { "Line up your takes", "Clap along" },
        { "Listening...", "Clap on each click" },
        { "All set", "All set" },
        { "Didn't catch that", "Didn't catch that" },
    };

    const ByMode introText { "Your computer delays sound a little on the way to your headphones and back from the mic. "
                             "Lumenook measures that delay once, so your takes land right on the beat.",
                             "Earbuds are too quiet for the mic to hear, so you make the sound instead. Clap on each "
                             "click you hear, and Lumenook measures how late your claps arrive." };

    // The numbers written out here repeat values kept elsewhere: six and eight clicks come from
    // clicks(), and the first two from beatFindingClicks. Change them together, along with the
    // listening texts in texts().
    const ByMode introSteps[] = {
        { "Turn your headphones up to a normal level.", "Keep your headphones on at a normal level." },
        { "Hold an earcup or earbud right against the mic.", "Clap sharply, right on each click." },
        { "Stay quiet for the six clicks, about 4 seconds.",
          "Eight clicks, about 6 seconds. The first two are for finding the beat." },
    };

    const ByMode failureText { "The mic didn't hear the clicks clearly, so nothing was changed.",
                               "The mic didn't catch your claps clearly, so nothing was changed." };

    const ByMode failureTips[] = {
        { "Turn your headphones up.", "Clap louder, close to the mic." },
        { "Press the earcup or earbud right against the mic.", "Clap right on each click, not between." },
        { "Check the right mic is picked in Mic & speakers.", "Check the right mic is picked in Mic & speakers." },
    };

    // The clicks a clapper only finds the beat on; their dots stay grey.
    constexpr int beatFindingClicks = 2;

    // The extra kerning is a proportion of the font height, so 0.1 adds about 1 px between letters
    // at height 10.
    juce::Font spacedMono (const paper::Faces& faces, float height)
    {
        return faces.mono (height, 1).withExtraKerningFactor (0.1f);
    }

    // Takes its font from the caller, and uses whatever colour is already set on g. Text too wide
    // for the area ends in an ellipsis.
    void drawLabelAt (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                      juce::Justification justification)
    {
        g.setFont (font);
        g.drawText (paper::Faces::labelText (text), area, justification, true);
    }
} // namespace

LatencySheet::LatencySheet() : faces (paper::Faces::get())
{
    setWantsKeyboardFocus (true);
    // These captions are only starting values for primary and secondary, which show() rewrites for
    // each step; clapInstead keeps its own. That link goes to the clap intro rather than straight
    // into a test, so the artist reads the changed instructions first.
    pages::setUp ({
        { primary, "Start test", Variant::solid, [this] { primaryClicked(); } },
        { secondary, "Cancel", Variant::plain, [this] { secondaryClicked(); } },
        { clapInstead, "Clap along instead", Variant::link, [this] { show (intro, true); } },
    });
    // The sheet keeps the keyboard, so that Return and Escape mean the same whichever button was clicked.
    for (auto* button : { &primary, &secondary, &clapInstead })
    {
        button->setWantsKeyboardFocus (false);
        // addChildComponent leaves the button invisible, so none appears until show() picks the
        // ones for a step.
        addChildComponent (button);
    }
}

// --- Steps

void LatencySheet::show (Step newStep, bool newClapMode)
{
    // Both fields are set first because everything below, including the layout and the next paint,
    // reads them.
    step = newStep;
    clapMode = newClapMode;
    primary.setVisible (step != listening);
    primary.setButtonText (step == intro ? "Start test" : step == allSet ? "Done" : "Try again");
    // Clapping is offered only after a failed click test; a failed clap test has no other mode to
    // fall back on.
    clapInstead.setVisible (step == didntCatchThat && ! clapMode);
    secondary.setVisible (true);
    secondary.setButtonText (step == listening ? "Stop" : step == allSet ? "Run again" : "Cancel");
    // Called by hand because the sheet's size has not changed, yet the place of the secondary
    // button depends on whether primary is visible.
    resized();
    repaint();
}

// Keeps the current mode, so "Try again" and "Run again" repeat the same kind of test. The
// listening step is set before onStart is raised, so a step that the callback might set is not
// overwritten here.
void LatencySheet::startMeasuring()
{
    show (listening, clapMode);
    raise (onStart, clapMode);
}

// Serves Stop, Cancel and Done alike: onStop is raised only if a measurement was under way. The
// step itself stays as it was, so the owner calls show() before the sheet is used again.
void LatencySheet::close()
{
    if (step == listening)
        raise (onStop);
    hideAndReturnFocus();
}

void LatencySheet::hideAndReturnFocus()
{
    setVisible (false);
    // JUCE expects a component to be showing when it grabs the keyboard focus, hence the check on
    // the parent.
    if (auto* parent = getParentComponent(); parent != nullptr && parent->isShowing())
        parent->grabKeyboardFocus();
}

// Done closes the sheet, while "Start test" and "Try again" both start a measurement. The
// listening step needs no case because primary is hidden then.
void LatencySheet::primaryClicked()
{
    if (step == allSet)
        close();
    else
        startMeasuring();
}

// The mirror of primaryClicked(): after a result this button runs the test again, and in the other
// steps it leaves, with close() telling Stop from Cancel.
void LatencySheet::secondaryClicked()
{
    if (step == allSet)
        startMeasuring();
    else
        close();
}

bool LatencySheet::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // A measurement under way ends only through Stop.
        if (step != listening)
            hideAndReturnFocus();
        // Escape counts as handled even while listening, when it does nothing, so it is not passed
        // on to the parent components.
        return true;
    }
    if (key == juce::KeyPress::returnKey && primary.isVisible())
    {
        // triggerClick() posts the click, so primaryClicked() runs after this method has returned.
        // Return thus does whatever the primary button says in the current step, and nothing while
        // listening, when that button is hidden.
        primary.triggerClick();
        return true;
    }
    return false;
}

// Limits the count to the dots there are: a count of 9 in clap mode gives 8, and a negative one
// gives 0.
int LatencySheet::clicksHeard() const { return juce::jlimit (0, clicks(), state.timingClicksHeard); }

// --- Layout

void LatencySheet::resized()
{
    const auto c = getLocalBounds().getCentre();
    // The panel is 420 px high and centred, so 150 below the centre is 360 from its top, 24 px
    // under the rule that paint() draws at 336.
    const int row = c.y + 150;
    primary.setBounds (c.x + 164, row, 132, 36);
    clapInstead.setBounds (c.x - 288, row, 180, 36);
    // Both places end on a shared grid. Beside primary the button spans 40 to 152 from the centre,
    // 12 px short of primary at 164. Alone it spans 184 to 296, ending where primary would have.
    secondary.setBounds (primary.isVisible() ? primary.getX() - 124 : c.x + 184, row, 112, 36);
}

// --- Texts

LatencySheet::Texts LatencySheet::texts() const
{
    // Fields that the current step doesn't use stay empty; the draw method of each step reads only
    // those filled here.
    Texts t;
    t.title = titles[step].in (clapMode);
    t.heardCaption = clapMode ? "Your clap" : "Heard";
    // The diagram's bracket carries the measured delay once there is one, and a plain caption
    // until then.
    t.bracketCaption = step == allSet ? state.latencyText : juce::String ("The delay");
    switch (step)
    {
        case intro:
            t.lead = introText.in (clapMode);
            for (const auto& item : introSteps)
                t.items.add (item.in (clapMode));
            break;
        case listening:
            // In clap mode counts 0 to 2 show the beat-finding text, and from the third click on
            // the text asks to keep clapping.
            t.lead = ! clapMode ? "Keep it against the mic for all six clicks."
                     : clicksHeard() <= beatFindingClicks ? "Find the beat: these two don't count."
                                                          : "Keep clapping on every click.";
            // Before the first click is heard the count is 0, but the line still reads "Click 1 of
            // 6" rather than "Click 0 of 6".
            t.progress = "Click " + juce::String (std::max (1, clicksHeard())) + " of " + juce::String (clicks());
            break;
        case allSet:
            t.latency = state.latencyText;
            t.lead = "Measured and saved for " + state.micName + " with " + state.headphonesName
                     + ". Run it again if you change your mic or headphones.";
            break;
        case didntCatchThat:
            t.lead = failureText.in (clapMode);
            for (const auto& tip : failureTips)
                t.items.add (tip.in (clapMode));
            break;
    }
    return t;
}

// --- Painting

void LatencySheet::paint (juce::Graphics& g)
{
    // The veil covers the whole sheet and must come first, since the panel is painted opaque on
    // top of it. A dark palette gets a stronger veil.
    g.fillAll (juce::Colours::black.withAlpha (paper::isDark() ? 0.6f : 0.4f));
    const auto c = getLocalBounds().getCentre();
    // Centred on the same point as the buttons in resized(), so panel and buttons move together
    // when the sheet changes size.
    const juce::Rectangle<int> panel (c.x - panelWidth / 2, c.y - panelHeight / 2, panelWidth, panelHeight);
    const auto t = texts();
    drawPanel (g, panel, t);
    drawIllustration (g, panel.getPosition().translated (32, 116).toFloat());
    drawDiagram (g, panel.getPosition().translated (32, 262), t);
    switch (step)
    {
        case intro: drawIntro (g, panel, t); break;
        case listening: drawListening (g, panel, t); break;
        case allSet: drawAllSet (g, panel, t); break;
        case didntCatchThat: drawDidntCatchThat (g, panel, t); break;
    }
    g.setColour (paper::palette().rule);
    // 576 is the panel's 640 less the 32 px margin on each side.
    g.fillRect (panel.getX() + 32, panel.getY() + 336, 576, 1);
}

void LatencySheet::drawPanel (juce::Graphics& g, juce::Rectangle<int> panel, const Texts& t) const
{
    const auto& p = paper::palette();
    g.setColour (p.paper);
    g.fillRect (panel);
    g.setColour (p.ink);
    g.drawRect (panel, 1);
    g.setColour (p.inkSoft);
    faces->drawLabel (g, "Timing check", { panel.getX() + 32, panel.getY() + 24, 300, 16 },
                      juce::Justification::centredLeft);
    g.setColour (p.ink);
    g.setFont (faces->script (32.0f));
    g.drawText (t.title, juce::Rectangle<int> (panel.getX() + 32, panel.getY() + 44, 480, 44),
                juce::Justification::centredLeft, true);
}

// An earcup on its cable, sounding into a microphone on a stand.
void LatencySheet::drawIllustration (juce::Graphics& g, juce::Point<float> origin) const
{
    // All coordinates below are relative to origin: paths are moved by the transform, rectangles
    // and lines by adding origin.
    const auto& p = paper::palette();
    const auto at = juce::AffineTransform::translation (origin);
    const auto fillRounded = [&] (juce::Colour colour, juce::Rectangle<float> box, float corner) {
        g.setColour (colour);
        g.fillRoundedRectangle (box + origin, corner);
    };

    // Drawn before the earcup, which then covers the end of the cable at (64, 22).
    juce::Path cable;
    cable.startNewSubPath (64.0f, 22.0f);
    cable.cubicTo (64.0f, -14.0f, 8.0f, -14.0f, 8.0f, 30.0f);
    g.setColour (p.ink);
    g.strokePath (cable, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), at);
    fillRounded (p.ink, { 44.0f, 20.0f, 40.0f, 72.0f }, 14.0f);
    fillRounded (p.inkSoft, { 82.0f, 28.0f, 14.0f, 56.0f }, 6.0f);

    // JUCE measures arc angles clockwise from the top, so 0.96 to 2.18 radians is centred on about
    // 1.57, pointing right at the microphone. The largest arc reaches x = 98 + 30 = 128, short of
    // the microphone's edge at 140.
    juce::Path arcs;
    for (const float radius : { 12.0f, 21.0f, 30.0f })
        arcs.addCentredArc (98.0f, 56.0f, radius, radius, 0.0f, 0.96f, 2.18f, true);
    g.setColour (p.signal);
    g.strokePath (arcs, juce::PathStrokeType (2.0f), at);

    g.setColour (p.ink);
    g.drawRoundedRectangle (juce::Rectangle<float> (140.0f, 18.0f, 44.0f, 74.0f) + origin, 22.0f, 2.0f);
    for (const float barTop : { 34.0f, 44.0f, 54.0f })
        g.fillRect (juce::Rectangle<float> (150.0f, barTop, 24.0f, 1.5f) + origin);
    g.drawLine ({ origin + juce::Point<float> (162.0f, 92.0f), origin + juce::Point<float> (162.0f, 120.0f) }, 2.0f);
    g.drawLine ({ origin + juce::Point<float> (138.0f, 120.0f), origin + juce::Point<float> (186.0f, 120.0f) }, 2.0f);
}

// The click as played against the sound heard, the delay between them bracketed.
void LatencySheet::drawDiagram (juce::Graphics& g, juce::Point<int> origin, const Texts& t) const
{
    // The diagram is a fixed sketch: the distance between the marks doesn't follow the measured
    // delay.
    const auto& p = paper::palette();
    const auto box = [origin] (int x, int y, int w, int h) { return juce::Rectangle<int> (x, y, w, h) + origin; };
    const auto captionFont = spacedMono (*faces, 9.5f);

    g.setColour (p.inkSoft);
    drawLabelAt (g, captionFont, "Click played", box (0, 0, 120, 14), juce::Justification::centredLeft);
    g.setColour (p.signal);
    drawLabelAt (g, captionFont, t.heardCaption, box (96, 0, 100, 14),
                 juce::Justification::centredRight);

    g.setColour (p.rule);
    g.fillRect (box (0, 30, 236, 1));
    g.setColour (p.ink);
    g.fillRect (box (29, 22, 2, 16));
    g.setColour (p.signal);
    g.fillRect (box (175, 22, 3, 16));
    g.setColour (p.inkSoft);
    // The bracket runs from x = 30, the middle of the click mark, to 176, within the heard mark,
    // with a short upright at each end. Moving a mark means moving its upright and the caption
    // below.
    for (const auto& part : { box (30, 44, 146, 1), box (30, 40, 1, 9), box (176, 40, 1, 9) })
        g.fillRect (part);

    g.setColour (p.ink);
    drawLabelAt (g, spacedMono (*faces, 10.0f), t.bracketCaption, box (30, 48, 146, 16), juce::Justification::centred);
}

void LatencySheet::drawIntro (juce::Graphics& g, juce::Rectangle<int> panel, const Texts& t) const
{
    const auto& p = paper::palette();
    const auto x = (float) (panel.getX() + columnOffset);
    // The lead wraps to a varying number of lines, so each block starts from the bottom that
    // drawWrapped() returned for the one before.
    auto top = drawWrapped (g, t.lead, p.inkSoft, x, (float) panel.getY() + 112.0f, columnWidth) + 18.0f;
    for (int i = 0; i < t.items.size(); ++i)
    {
        g.setColour (p.signal);
        g.setFont (spacedMono (*faces, 11.5f));
        g.drawText (juce::String (i + 1), juce::Rectangle<float> (x, top, 16.0f, 18.0f),
                    juce::Justification::centredLeft, false);
        // The number takes 22 px and the text the remaining 278 of the column's 300. Only top
        // moves on, by the height of the wrapped text and a 10 px gap.
        top = drawWrapped (g, t.items[i], p.ink, x + 22.0f, top, 278.0f) + 10.0f;
    }
}

void LatencySheet::drawListening (juce::Graphics& g, juce::Rectangle<int> panel, const Texts& t) const
{
    const auto& p = paper::palette();
    const int x = panel.getX() + columnOffset;
    const auto noteBottom = drawWrapped (g, t.lead, p.inkSoft, (float) x, (float) panel.getY() + 112.0f, columnWidth);
    // The dots follow the lead's real height, so they shift if its text wraps to another number of
    // lines.
    const auto dotsTop = (int) noteBottom + 26;
    drawDots (g, x, dotsTop);
    g.setColour (p.inkSoft);
    faces->drawLabel (g, t.progress, { x, dotsTop + dotSize + 26, columnWidth, 16 }, juce::Justification::centredLeft);
}

void LatencySheet::drawDots (juce::Graphics& g, int x, int top) const
{
    const auto& p = paper::palette();
    // Eight dots at 24 px span 7 * 24 + 14 = 182 px and six at 26 px span 144, both well inside
    // the column.
    const int spacing = clapMode ? 24 : 26;
    for (int i = 0; i < clicks(); ++i)
    {
        const juce::Rectangle<float> dot ((float) (x + i * spacing), (float) top, (float) dotSize, (float) dotSize);
        if (i < clicksHeard())
        {
            g.setColour (clapMode && i < beatFindingClicks ? p.inkSoft : p.signal);
            g.fillEllipse (dot);
        }
        else
        {
            g.setColour (p.rule);
            // The inset is half the line's thickness, so a hollow dot has the same outer size as a
            // filled one.
            g.drawEllipse (dot.reduced (0.75f), 1.5f);
        }
    }
}

void LatencySheet::drawAllSet (juce::Graphics& g, juce::Rectangle<int> panel, const Texts& t) const
{
    const auto& p = paper::palette();
    const int x = panel.getX() + columnOffset;
    g.setColour (p.ink);
    g.setFont (faces->mono (34.0f, 1));
    // Unlike the flowing steps this one uses fixed places: the figure is a single line ending at
    // 154, and the lead starts at 164.
    g.drawText (t.latency, juce::Rectangle<int> (x, panel.getY() + 106, columnWidth, 48),
                juce::Justification::centredLeft, true);
    drawWrapped (g, t.lead, p.inkSoft, (float) x, (float) panel.getY() + 164.0f, columnWidth);
}

void LatencySheet::drawDidntCatchThat (juce::Graphics& g, juce::Rectangle<int> panel, const Texts& t) const
{
    const auto& p = paper::palette();
    const auto x = (float) (panel.getX() + columnOffset);
    auto top = drawWrapped (g, t.lead, p.ink, x, (float) panel.getY() + 112.0f, columnWidth) + 18.0f;
    for (const auto& tip : t.items)
    {
        g.setColour (p.signal);
        // A short dash in place of a number, dropped 7 px to sit beside the tip's first line. It
        // is drawn before top moves on to the next tip.
        g.fillRect (juce::Rectangle<float> (x, top + 7.0f, 8.0f, 2.0f));
        top = drawWrapped (g, tip, p.inkSoft, x + 20.0f, top, 280.0f) + 8.0f;
    }
}

float LatencySheet::drawWrapped (juce::Graphics& g, const juce::String& text, juce::Colour colour, float x, float top,
                                 float width) const
{
    // TextLayout does the line breaking and also gives the height it needed, which lets callers
    // stack blocks without measuring the text themselves.
    juce::AttributedString attributed;
    attributed.setText (text);
    attributed.setFont (faces->sans (textSize, 0));
    attributed.setColour (colour);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout lines;
    lines.createLayout (attributed, width);
    lines.draw (g, { x, top, width, lines.getHeight() });
    return top + lines.getHeight();
}
} // namespace ln
