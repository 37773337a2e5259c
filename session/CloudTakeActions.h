#pragma once

#include "account/CloudSync.h"
#include "engine/Listen.h"
#include "ui/ViewState.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <set>

class Engine;

namespace ln
{
// The takes sheet as the cloud answers it: the listed takes, which one plays from the cloud or is being
// fetched for it, which are being deleted, and the last failure of those. Message thread only.
class CloudTakeActions
{
public:
    static constexpr const char* playFailedText = "Couldn't play that take. Check your internet and try again.";
    static constexpr const char* deleteFailedText = "Couldn't delete that take. Check your internet and try again.";

    // Fetches and deletes run on `pool`; what they bring back is dropped once this object is gone.
    CloudTakeActions (CloudSync& sync, Engine& engine, juce::ThreadPool& pool);
    ~CloudTakeActions();

    std::function<bool()> liveSession = [] { return false; };
    std::function<void()> onListening;   // a cloud take took over listen-back
    std::function<void()> onDeleted;     // the store holds less: the account's usage changed

    // Once the account is gone (signed out, or its token refused), so is what the sheet knew of its
    // cloud: the list, the takes deleted here, what plays from it, and the backup's own memory.
    void accountChanged (bool signedIn);
    void sheetShown (bool shown);
    // Plays the take from the cloud, or stops it when it is the one playing or being fetched.
    void play (const juce::String& name);
    void download (const juce::StringArray& names);
    void remove (const juce::String& name);

    // Follows the cloud list, the downloads and the end of what plays; once per controller tick.
    void tick();
    void fill (ViewState&) const;

private:
    void stopPreview();
    void fetched (const juce::String& name, std::unique_ptr<Listen> listen);
    void deleted (const juce::String& name, int status);
    void followDownloads();
    void takeList();
    int listState() const;

    CloudSync& sync;
    Engine& engine;
    juce::ThreadPool& pool;

    bool signedIn = false;
    std::vector<CloudTake> takes;
    std::set<juce::String> deletedNames;
    bool listed = false;
    int seenVersion = 0;
    juce::String playing, loading;
    int downloadsQueued = 0;
    juce::StringArray deleting;
    juce::String error;

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (CloudTakeActions)
};
} // namespace ln
