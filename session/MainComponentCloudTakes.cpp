// The controller's side of the cloud takes sheet.

#include "session/MainComponent.h"

void MainComponent::wireCloudTakes()
{
    cloudTakes.liveSession = [this] { return mode == ln::SessionMode::live; };
    // When a cloud take starts to be heard, no pass in the lanes may stay marked as the one
    // listened to.
    cloudTakes.onListening = [this] { listeningTo = -1; };
    // The used and total bytes on view come from the account details, which a deletion makes
    // stale.
    cloudTakes.onDeleted = [this] { account.refresh(); };
    view.onTakesSheet = [this] (bool shown) { cloudTakes.sheetShown (shown); };
    view.onPlayCloudTake = [this] (const juce::String& name) { cloudTakes.play (name); };
    view.onDownloadAll = [this] (const juce::StringArray& names) { cloudTakes.download (names); };
    view.onDeleteCloudTake = [this] (const juce::String& name) { cloudTakes.remove (name); };
}

void MainComponent::fillCloudTakes (ln::ViewState& s) const
{
    cloudTakes.fill (s);
    // Keeps the host and drops the scheme and path.
    s.webHost = juce::URL (settings.webBase()).getDomain();
}
