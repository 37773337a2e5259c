#pragma once

#include "account/AccountClient.h"
#include "account/CloudList.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace ln
{

// The cloud backup: a thread whose every run is one pass that fetches the cloud list, downloads the
// takes asked for, uploads each local take the cloud lacks (FLAC plus its description), applies moves
// made on another computer, and records what is backed up in the takes folder's ".cloud" marker.
// Owned by the controller; everything public is for the message thread.
class CloudSync : public juce::Thread
{
public:
    // What the screens show of the backup.
    struct Progress
    {
        int takesTotal = -1;   // local takes looked at in the last pass; -1 before a pass ended
        int takesBackedUp = 0;  // grows during a pass
        bool busy = false;      // a pass runs
        bool full = false;      // the store refused an upload as full (507) in this pass
        bool failed = false;    // the last pass could not complete: the service was not reached
                                // (a pass that stopped at a full store reached it: that is `full`)
        bool downloadFailed = false;   // a requested download failed since downloads were last asked for
        int downloadsQueued = 0;
    };

    CloudSync (AccountClient& account, juce::File takesFolder);
    // Stops a running pass and waits for it; results of jobs still on a pool are dropped.
    ~CloudSync() override;

    // Starts a pass when signed in with a cloud plan, outside a live session, and no pass runs.
    // True when one started.
    bool startPass (bool liveSession);
    // Asks a running pass to end at its next take or download (sign-out, a session starting).
    void stopPass();
    // The account is gone: a running pass is asked to end, and its cloud is forgotten (the list, the
    // downloads asked for, the backup's counts). What a pass of that account still brings is dropped.
    void forgetAccount();

    // Names (file stems) to download into their song folders, each once, oldest first; clears the
    // download failure. The next pass downloads them.
    void queueDownloads (const juce::StringArray& names);
    juce::StringArray downloadQueue() const;

    Progress progress() const;
    // True once after each pass has ended; the controller then refreshes the account's usage.
    bool takeFinished();

    // Grows each time a new cloud list arrived, a take left it, or the account was forgotten.
    int listVersion() const { return version.load(); }
    // A cloud list arrived since the account was last forgotten.
    bool hasList() const;
    // The last cloud list, each take marked local when the takes folder held it at the last look.
    std::vector<CloudTake> cloudList() const;

    // Deletes a take from the store on the pool: its audio, then, only when that went, its
    // description. done gets the last status on the message thread; by then a deleted take has left
    // the cloud list.
    void deleteCloudTake (juce::ThreadPool& pool, const juce::String& name, std::function<void (int status)> done);

    // Fetches a take's audio on the pool for listening: the local WAV's bytes when this computer has
    // the take, else the cloud's FLAC (empty when none came). decode runs on the pool with the bytes;
    // done gets what it returned on the message thread, never after this object is gone.
    template <typename Decode, typename Done>
    void fetchCloudTake (juce::ThreadPool& pool, const juce::String& name, Decode decode, Done done)
    {
        pool.addJob ([fetch = takeFetch (name), decode, done, alive = alive]() mutable {
            using Result = decltype (decode (juce::MemoryBlock()));
            auto result = std::make_shared<Result> (decode (fetch.bytes()));
            juce::MessageManager::callAsync ([result, done, alive]() mutable {
                if (*alive)
                    done (std::move (*result));
            });
        });
    }

    // A take's audio fetched off the message thread; copied so it outlives a sign-out.
    struct TakeFetch
    {
        AccountClient::Credentials credentials;
        juce::File takesFolder;
        juce::String name;

        juce::MemoryBlock bytes() const;
    };
    TakeFetch takeFetch (const juce::String& name) const;

private:
    void run() override;
    void downloadQueued();
    void takeDownloaded (const juce::String& name, bool ok);
    void storeList (const juce::var& takes);
    void storeLocalStems (std::set<juce::String> stems);
    bool passOfAnAccountGone() const { return passGeneration != accountGeneration; }   // under the lock
    void forgetCloudTake (const juce::String& name);

    AccountClient& account;
    const juce::File folder;

    std::atomic<int> total { -1 }, backedUp { 0 }, version { 0 };
    std::atomic<bool> busy { false }, full { false }, failed { false }, finished { false }, downloadFailed { false };
    AccountClient::Credentials credentials;   // copied before each start

    juce::CriticalSection lock;
    juce::StringArray queue;
    juce::var list;
    bool listed = false;
    std::set<juce::String> localStems;
    int accountGeneration = 0;   // grows each time the account is forgotten
    int passGeneration = 0;      // the generation a pass started in; set while no pass runs

    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (CloudSync)
};

} // namespace ln
