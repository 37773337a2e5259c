/*
 * Runs one backup pass on its thread and keeps the outcome for the message thread. A pass fetches
 * the list, downloads what is queued, runs the backup, notes which stems are local and then
 * empties the queue again. Counters and flags are atomics; the queue, list, stems and account
 * generation share the lock. The list, the stems and download outcomes are stored only while the
 * pass's generation is still the current one, so a pass that outlasts a sign-out cannot bring back
 * the old account's data.
 */
#include "account/CloudSync.h"

#include "account/CloudBackup.h"
#include "account/CloudService.h"
#include "account/CloudTakeFiles.h"

namespace ln
{

namespace
{
constexpr int stopTimeoutMs = 10000;
constexpr juce::int64 mostListenBytes = (juce::int64) 256 << 20;
} // namespace

CloudSync::CloudSync (AccountClient& accountClient, juce::File takesFolder)
    : juce::Thread ("Lumenook cloud"), account (accountClient), folder (std::move (takesFolder))
{
}

CloudSync::~CloudSync()
{
    *alive = false;
    stopThread (stopTimeoutMs);
}

bool CloudSync::startPass (bool liveSession)
{
    if (liveSession || isThreadRunning() || ! account.isSignedIn() || account.details().plan.isEmpty())
        return false;
    // Written only while no pass runs, because run() reads this member without the lock.
    credentials = account.credentials();
    {
        const juce::ScopedLock hold (lock);
        passGeneration = accountGeneration;
    }
    busy = true;   // at once, so the screens never show a pass that started as not running
    if (startThread())
        return true;
    busy = false;
    return false;
}

void CloudSync::stopPass() { signalThreadShouldExit(); }

void CloudSync::forgetAccount()
{
    stopPass();
    const juce::ScopedLock hold (lock);
    // stopPass() only asks, so the pass may still be inside a request here. Going from generation
    // 3 to 4 makes whatever a pass of generation 3 stores later be dropped.
    ++accountGeneration;
    list = juce::var();
    listed = false;
    localStems.clear();
    queue.clear();
    total = -1;
    backedUp = 0;
    full = false;
    failed = false;
    downloadFailed = false;
    ++version;
}

void CloudSync::queueDownloads (const juce::StringArray& names)
{
    const juce::ScopedLock hold (lock);
    for (const auto& name : names)
        queue.addIfNotAlreadyThere (name);
    downloadFailed = false;
}

juce::StringArray CloudSync::downloadQueue() const
{
    const juce::ScopedLock hold (lock);
    return queue;
}

CloudSync::Progress CloudSync::progress() const
{
    Progress now;
    now.takesTotal = total;
    now.takesBackedUp = backedUp;
    now.busy = busy;
    now.full = full;
    now.failed = failed;
    now.downloadFailed = downloadFailed;
    now.downloadsQueued = downloadQueue().size();
    return now;
}

// Reads and clears in one step, so a pass that ends between two calls is not missed.
bool CloudSync::takeFinished() { return finished.exchange (false); }

bool CloudSync::hasList() const
{
    const juce::ScopedLock hold (lock);
    return listed;
}

std::vector<CloudTake> CloudSync::cloudList() const
{
    const juce::ScopedLock hold (lock);
    // The local marks are worked out at each call, since downloads change the stems without a new
    // list.
    auto takes = cloudTakesFrom (list);
    for (auto& take : takes)
        take.local = localStems.count (take.name) > 0;
    return takes;
}

void CloudSync::run()
{
    busy = true;
    full = false;
    failed = false;
    const auto stop = [this] { return threadShouldExit(); };
    const cloud::Service service (credentials, stop);

    int listStatus = 0;
    const auto answer = service.list (listStatus);
    if (listStatus == 200)
        storeList (answer["takes"]);
    downloadQueued();

    cloud::Backup backup (folder, service, { total, backedUp, full }, stop);
    const auto completed = backup.run();
    // A pass asked to stop (sign-out, a session or a take starting), or stopped by a full store,
    // did not fail to reach anyone.
    failed = ! threadShouldExit() && (listStatus != 200 || (! completed && ! full));
    if (const auto stems = backup.localStems())
        storeLocalStems (*stems);
    // Picks up takes that were asked for while the backup ran, so they need not wait for another
    // pass.
    downloadQueued();

    busy = false;
    finished = true;
}

void CloudSync::downloadQueued()
{
    const cloud::Service service (credentials, [this] { return threadShouldExit(); });
    while (! threadShouldExit())
    {
        juce::String name;
        {
            // Held only to look at the first name; the download itself runs without the lock, so
            // the message thread is not blocked meanwhile. The name stays queued until
            // takeDownloaded().
            const juce::ScopedLock hold (lock);
            if (queue.isEmpty())
                return;
            name = queue[0];
        }
        takeDownloaded (name, cloud::downloadTake (folder, service, name));
    }
}

void CloudSync::takeDownloaded (const juce::String& name, bool ok)
{
    const juce::ScopedLock hold (lock);
    // Leaving here does not make downloadQueued() spin, since forgetAccount() asked the thread to
    // exit before it raised the generation.
    if (passOfAnAccountGone())
        return;
    // Removed after a failure too; otherwise the loop would take the same first name again and
    // again.
    queue.removeString (name);
    if (ok)
        localStems.insert (name);
    else
        downloadFailed = true;
}

void CloudSync::storeList (const juce::var& takes)
{
    const juce::ScopedLock hold (lock);
    if (passOfAnAccountGone())
        return;
    // A 200 answer without an array counts as an empty list, not as no list.
    list = takes.isArray() ? takes : juce::var (juce::Array<juce::var>());
    listed = true;
    ++version;
}

void CloudSync::storeLocalStems (std::set<juce::String> stems)
{
    const juce::ScopedLock hold (lock);
    if (passOfAnAccountGone())
        return;
    localStems = std::move (stems);
    ++version;
}

void CloudSync::deleteCloudTake (juce::ThreadPool& pool, const juce::String& name, std::function<void (int)> done)
{
    pool.addJob ([service = cloud::Service (account.credentials()), name, done = std::move (done), alive = alive, this] {
        auto status = service.remove (name + ".flac");
        // The second status replaces the first: 200 for the audio and 500 for the description
        // gives done 500, and the take stays listed.
        if (status == 200)
            status = service.remove (name + ".json");
        juce::MessageManager::callAsync ([status, name, done, alive, this] {
            if (! *alive)
                return;
            if (status == 200)
                forgetCloudTake (name);
            if (done)
                done (status);
        });
    });
}

void CloudSync::forgetCloudTake (const juce::String& name)
{
    const juce::ScopedLock hold (lock);
    // Walks from the end, so removing an entry does not shift those still to be checked.
    if (auto* takes = list.getArray())
        for (int i = takes->size(); --i >= 0;)
            if ((*takes)[i]["stem"].toString() == name)
                takes->remove (i);
    ++version;
}

CloudSync::TakeFetch CloudSync::takeFetch (const juce::String& name) const { return { account.credentials(), folder, name }; }

juce::MemoryBlock CloudSync::TakeFetch::bytes() const
{
    juce::MemoryBlock audio;
    // The local file decides alone: a WAV over 268,435,456 bytes gives an empty block and the
    // cloud is not asked.
    if (const auto wav = cloud::findTakeWav (takesFolder, name); wav.existsAsFile())
    {
        if (wav.getSize() <= mostListenBytes)
            wav.loadFileAsData (audio);
        return audio;
    }
    juce::MemoryOutputStream out (audio, false);
    const auto whole = cloud::Service (credentials).download (name + ".flac", out, mostListenBytes, {});
    // Trims the block to the bytes written, since the stream grows it ahead of need.
    out.flush();
    if (! whole)
        audio.reset();
    return audio;
}

} // namespace ln
