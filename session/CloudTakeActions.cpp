#include "session/CloudTakeActions.h"

#include "engine/Engine.h"
#include "engine/ListenLoading.h"

#include <algorithm>

namespace ln
{
namespace
{
// The cloud list as the sheet lists it, without the takes deleted here since it was fetched.
std::vector<CloudTake> sheetTakes (std::vector<CloudTake> list, const std::set<juce::String>& deletedNames)
{
    list.erase (std::remove_if (list.begin(), list.end(), [&] (const CloudTake& t) { return deletedNames.count (t.name) > 0; }),
                list.end());
    return list;
}
} // namespace

CloudTakeActions::CloudTakeActions (CloudSync& s, Engine& e, juce::ThreadPool& p) : sync (s), engine (e), pool (p) {}

CloudTakeActions::~CloudTakeActions() { *alive = false; }

void CloudTakeActions::accountChanged (bool nowSignedIn)
{
    const auto gone = signedIn && ! nowSignedIn;
    signedIn = nowSignedIn;
    if (! gone)
        return;
    stopPreview();
    deletedNames.clear();
    deleting.clear();
    error = {};
    sync.forgetAccount();
    takeList();
}

void CloudTakeActions::sheetShown (bool shown)
{
    stopPreview();
    if (! shown)
        return;
    error = {};
    sync.startPass (liveSession());
}

void CloudTakeActions::stopPreview()
{
    if (playing.isNotEmpty())
        engine.setListen (nullptr);
    playing = {};
    loading = {};
}

void CloudTakeActions::play (const juce::String& name)
{
    const auto again = name == playing || name == loading;
    stopPreview();
    if (again)
        return;
    error = {};
    loading = name;
    sync.fetchCloudTake (
        pool, name,
        [rate = engine.deviceRate.load()] (const juce::MemoryBlock& bytes) { return listenToCloudTake (bytes, rate); },
        [this, name, alive = alive] (std::unique_ptr<Listen> listen) {
            if (*alive)
                fetched (name, std::move (listen));
        });
}

void CloudTakeActions::fetched (const juce::String& name, std::unique_ptr<Listen> listen)
{
    if (name != loading)
        return;
    loading = {};
    if (listen == nullptr)
    {
        error = playFailedText;
        return;
    }
    engine.setListen (std::move (listen));
    playing = name;
    if (onListening)
        onListening();
}

void CloudTakeActions::download (const juce::StringArray& names)
{
    error = {};
    sync.queueDownloads (names);
    sync.startPass (liveSession());
}

void CloudTakeActions::remove (const juce::String& name)
{
    if (deleting.contains (name))
        return;
    error = {};
    deleting.add (name);
    sync.deleteCloudTake (pool, name, [this, name, alive = alive] (int status) {
        if (*alive)
            deleted (name, status);
    });
}

void CloudTakeActions::deleted (const juce::String& name, int status)
{
    if (! deleting.contains (name))   // asked for by an account since gone
        return;
    deleting.removeString (name);
    if (status != 200)
    {
        error = deleteFailedText;
        return;
    }
    deletedNames.insert (name);
    takeList();
    if (onDeleted)
        onDeleted();
}

void CloudTakeActions::tick()
{
    if (sync.listVersion() != seenVersion)
        takeList();
    followDownloads();
    // Heard to its end, or stopped by a take starting: nothing plays from the cloud any more.
    if (playing.isNotEmpty() && engine.listenPpq.load() < 0.0)
        playing = {};
}

// A download that ends makes its take local, which the list says once it is read again. Passes for
// queued downloads, and the notice when one failed, are the backup's steps.
void CloudTakeActions::followDownloads()
{
    const auto queued = sync.downloadQueue().size();
    if (queued < downloadsQueued)
        takeList();
    downloadsQueued = queued;
}

void CloudTakeActions::takeList()
{
    seenVersion = sync.listVersion();
    listed = sync.hasList();
    takes = sheetTakes (sync.cloudList(), deletedNames);
}

// Loading until the account's first list came; unreachable while the last pass could not complete.
int CloudTakeActions::listState() const
{
    const auto progress = sync.progress();
    if (! progress.busy && progress.failed)
        return 1;
    return listed ? 2 : 0;
}

void CloudTakeActions::fill (ViewState& s) const
{
    s.cloudListState = listState();
    s.cloudTakes = takes;
    s.cloudPlaying = playing;
    s.cloudLoading = loading;
    s.cloudPlaySeconds = playing.isNotEmpty() ? std::max (0.0, engine.listenPpq.load()) : 0.0;
    s.deleting = deleting;
    s.cloudError = error;
}

} // namespace ln
