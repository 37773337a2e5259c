/*
 * Lays out and paints the sheet: a title band on top, the scrolled list in the middle and a footer
 * strip below. A new state is copied in first, because the list and the texts are worked out from
 * that copy. Buttons only raise the public callbacks, and the list raises its own through the same
 * sheet, so nothing here changes a take.
 */
#include "ui/TakesSheet.h"

#include "ui/LookAndFeel.h"
#include "ui/PageTools.h"
#include "ui/Palette.h"
#include "ui/TakesSheetList.h"

namespace ln
{
namespace
{
    using pages::raise;
    using Variant = paper::ButtonVariant;

    constexpr int listTop = 125;
} // namespace

TakesSheet::TakesSheet() : faces (paper::Faces::get()), list (std::make_unique<List> (*this))
{
    // The lambda asks for the missing takes when clicked, so it names those of the latest state
    // and not of the time the button was built.
    pages::setUp ({
        { downloadAllButton, "Download all", Variant::solid,
          [this] { raise (onDownloadAll, cloudtakes::notYetDownloaded (state)); } },
        { closeButton, "Close", Variant::plain, [this] { raise (onClose); } },
        { manageButton, cloudtakes::manageLabel ({}), Variant::link, [this] { raise (onManage); } },
    });
    for (auto* child : std::initializer_list<juce::Component*> { &downloadAllButton, &closeButton, &manageButton })
        addAndMakeVisible (child);
    // The false leaves ownership with the unique_ptr; the scroll view must not delete the list.
    scroll.setViewedComponent (list.get(), false);
    scroll.onVisibleAreaChanged = [this] { repaint(); };
    addAndMakeVisible (scroll);
    setWantsKeyboardFocus (true);
}

// Defined here because the header only declares List, and unique_ptr needs the whole type to
// delete it.
TakesSheet::~TakesSheet() = default;

void TakesSheet::setState (const ViewState& newState)
{
    // Stored before the list updates, since the list reads it back through viewState(). The layout
    // runs again even at an unchanged size, as the row count and the manage label set bounds too.
    state = newState;
    list->update();
    downloadAllButton.setEnabled (! cloudtakes::notYetDownloaded (state).isEmpty());
    manageButton.setButtonText (cloudtakes::manageLabel (state.webHost));
    resized();
    repaint();
}

int TakesSheet::manageWidth() const
{
    const auto font = faces->mono (11.0f, 1).withExtraKerningFactor (0.06f);
    return pages::widthOf (font, manageButton.getButtonText().toUpperCase());
}

void TakesSheet::resized()
{
    const auto w = getWidth(), h = getHeight();
    closeButton.setBounds (w - 108, 40, 76, 34);
    downloadAllButton.setBounds (closeButton.getX() - 134, 40, 124, 34);
    // The list ends on the footer rule: at a height of 600 it is 441 tall, from 125 to 566. Very
    // low sheets get 0, never a negative height.
    scroll.setBounds (0, listTop, w, h < 160 ? 0 : h - 159);
    list->setSize (w, std::max (scroll.getHeight(), list->contentBottom() + 24));
    const auto k = manageWidth();
    manageButton.setBounds (w - k - 20, h - 26, k + 4, 18);
}

void TakesSheet::paint (juce::Graphics& g)
{
    const auto& p = paper::palette();
    const auto w = getWidth(), h = getHeight();
    g.fillAll (p.paper);

    g.setColour (p.inkSoft);
    faces->drawLabel (g, cloudtakes::caption (state), { 32, 24, w - 300, 16 }, juce::Justification::centredLeft);

    g.setColour (p.ink);
    g.setFont (faces->script (34.0f));
    g.drawText ("Your takes", 32, 44, 360, 36, juce::Justification::centredLeft, false);

    const auto message = cloudtakes::message (state);
    g.setColour (message.warning ? p.signal : p.inkSoft);
    g.setFont (faces->sans (12.0f, 0));
    g.drawFittedText (message.text, { 32, 88, w - 64, 18 }, juce::Justification::centredLeft, 1, 1.0f);

    g.setColour (p.ink);
    g.fillRect (0, listTop - 1, w, 1);
    g.fillRect (0, h - 34, w, 1);

    // Until the list has loaded, the message line alone tells how things stand.
    if (state.cloudListState != 2)
        return;
    if (state.cloudTakes.empty())
        return paintEmpty (g);
    g.setColour (p.inkSoft);
    faces->drawLabel (g, cloudtakes::footer (state), { 16, h - 34, w - manageButton.getWidth() - 48, 34 },
                      juce::Justification::centredLeft);
}

void TakesSheet::paintEmpty (juce::Graphics& g) const
{
    const auto& p = paper::palette();
    const auto w = getWidth(), middle = (getHeight() - 158) / 2;
    g.setColour (p.ink);
    g.setFont (faces->sans (15.0f, 2));
    g.drawText ("No takes in the cloud yet", 32, middle + 100, w - 64, 22, juce::Justification::centred, false);
    g.setColour (p.inkSoft);
    g.setFont (faces->sans (12.5f, 0));
    g.drawText ("Your takes are backed up here after each session.", 32, middle + 124, w - 64, 20,
                juce::Justification::centred, false);
}

// Drawn after the children, so the thumb lies over the rows.
void TakesSheet::paintOverChildren (juce::Graphics& g) { scroll.paintThumb (g, getWidth()); }
} // namespace ln
