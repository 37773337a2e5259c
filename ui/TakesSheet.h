#pragma once

#include "ui/Faces.h"
#include "ui/SongView.h"
#include "ui/ViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ln
{
// The sheet over the join page that lists the takes kept in the cloud, by song: play one straight from
// the cloud, download one or all into their song folders, delete one after asking. What the list holds
// and how far each action has come arrive in the view state; the sheet only raises what was asked.
class TakesSheet : public juce::Component
{
public:
    class List;

    TakesSheet();
    ~TakesSheet() override;

    std::function<void (const juce::String& takeName)> onPlayCloudTake;
    std::function<void (const juce::StringArray& takeNames)> onDownloadAll;
    std::function<void (const juce::String& takeName)> onDeleteCloudTake;
    std::function<void()> onClose;
    std::function<void()> onManage;

    // Takes a new state and lists it again.
    void setState (const ViewState& newState);
    const ViewState& viewState() const noexcept { return state; }
    List& takeList() noexcept { return *list; }
    const ScrollView& scrollView() const noexcept { return scroll; }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    juce::TextButton downloadAllButton { "Download all" }, closeButton { "Close" }, manageButton;

private:
    int manageWidth() const;
    void paintEmpty (juce::Graphics&) const;

    std::shared_ptr<const paper::Faces> faces;
    ViewState state;
    std::unique_ptr<List> list;
    ScrollView scroll;

    JUCE_DECLARE_NON_COPYABLE (TakesSheet)
};
} // namespace ln
