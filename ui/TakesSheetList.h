#pragma once

#include "ui/TakesSheet.h"
#include "ui/TakesSheetRows.h"
#include "ui/TakesSheetTexts.h"

#include <vector>

namespace ln
{
// The scrolling list of the takes sheet: a header per song, a row per take with its play disc, its
// details, its download link and its remove control, which turns the row into a delete confirmation.
class TakesSheet::List : public juce::Component
{
public:
    explicit List (TakesSheet& owner);

    // A control of a take's row, named as the pointer finds it.
    struct Area
    {
        juce::String key;   // "download", "remove", "delete" or "cancel"
        juce::Rectangle<int> bounds;
    };

    // Groups the state's takes again.
    void update();
    const std::vector<cloudtakes::Row>& rows() const noexcept { return laidOut; }
    std::vector<Area> hitAreas (const cloudtakes::Row&) const;
    int rowAt (juce::Point<int>) const;
    juce::String controlAt (int rowIndex, juce::Point<int>) const;
    int contentBottom() const;

    int hoverRow = -1;
    juce::String hoverKey;
    juce::String pendingDelete;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    const CloudTake& takeOf (const cloudtakes::Row&) const;
    int linkWidth (const juce::String& text) const;
    juce::Font linkFont() const;
    void released (const juce::String& key, const CloudTake&);

    void paintSong (juce::Graphics&, const cloudtakes::Row&) const;
    void paintTake (juce::Graphics&, int rowIndex) const;
    void paintPlayDisc (juce::Graphics&, const CloudTake&, float centreY) const;
    void paintStatus (juce::Graphics&, const CloudTake&, int rowIndex) const;
    void paintConfirmation (juce::Graphics&, const CloudTake&, const cloudtakes::Row&) const;
    void paintLink (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, juce::Colour) const;
    void paintRemove (juce::Graphics&, juce::Rectangle<int> area, bool pointedAt) const;

    TakesSheet& sheet;
    std::shared_ptr<const paper::Faces> faces;
    std::vector<cloudtakes::Row> laidOut;
};
} // namespace ln
