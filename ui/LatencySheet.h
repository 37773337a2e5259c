#pragma once

#include "ui/Faces.h"
#include "ui/ViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ln
{
// The sheet that walks the artist through the timing check: what to do, the clicks as they play, and what
// came of it. It covers the whole main view, dims it and draws one panel in its middle. It measures nothing
// itself: it asks through onStart and onStop, and the main view tells it when the measurement has ended.
class LatencySheet : public juce::Component
{
public:
    enum Step
    {
        intro,
        listening,
        allSet,
        didntCatchThat
    };

    LatencySheet();

    std::function<void (bool clapMode)> onStart;
    std::function<void()> onStop;

    void show (Step newStep, bool newClapMode);
    void setState (const ViewState& newState) { state = newState; }

    Step currentStep() const { return step; }
    bool isClapMode() const { return clapMode; }

    // What the panel says in the current step and mode.
    struct Texts
    {
        juce::String title;
        juce::String heardCaption, bracketCaption;   // the diagram's
        juce::String lead;                           // the right column's first block
        juce::StringArray items;                     // numbered steps on the intro, tips after a failure
        juce::String progress;                       // while listening
        juce::String latency;                        // once measured
    };
    Texts texts() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    void startMeasuring();
    void close();
    void hideAndReturnFocus();
    void primaryClicked();
    void secondaryClicked();

    int clicks() const { return clapMode ? 8 : 6; }
    int clicksHeard() const;

    void drawIllustration (juce::Graphics&, juce::Point<float> origin) const;
    void drawPanel (juce::Graphics&, juce::Rectangle<int> panel, const Texts&) const;
    void drawDiagram (juce::Graphics&, juce::Point<int> origin, const Texts&) const;
    void drawIntro (juce::Graphics&, juce::Rectangle<int> panel, const Texts&) const;
    void drawListening (juce::Graphics&, juce::Rectangle<int> panel, const Texts&) const;
    void drawAllSet (juce::Graphics&, juce::Rectangle<int> panel, const Texts&) const;
    void drawDidntCatchThat (juce::Graphics&, juce::Rectangle<int> panel, const Texts&) const;
    void drawDots (juce::Graphics&, int x, int top) const;
    // Draws `text` wrapped to `width` from (x, top); returns the bottom of the last line.
    float drawWrapped (juce::Graphics&, const juce::String& text, juce::Colour, float x, float top, float width) const;

    ViewState state;
    Step step = intro;
    bool clapMode = false;
    juce::TextButton primary, secondary, clapInstead;
    std::shared_ptr<const paper::Faces> faces;

    JUCE_DECLARE_NON_COPYABLE (LatencySheet)
};
} // namespace ln
