#pragma once

#include "account/CloudAnswers.h"
#include "account/CloudMarker.h"
#include "account/CloudService.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace ln::cloud
{

// One backup of the takes folder: loose takes into "Older takes", descriptions brought in line with
// their song folders, every local take the cloud lacks uploaded (its audio once, its description each
// time it changed), moves made on another computer applied here, and the marker written.
class Backup
{
public:
    struct Counters
    {
        std::atomic<int>& total;      // local takes looked at, set at the end
        std::atomic<int>& backedUp;   // grows as takes are found or put in the cloud
        std::atomic<bool>& full;      // the store refused an upload as full
    };

    Backup (juce::File takesFolder, const Service& service, Counters counters, std::function<bool()> shouldStop);

    // False when the cloud's file list did not come, or an upload failed and the rest must wait.
    bool run();

    // The stems of the local takes this backup found; none when it never came to look, the
    // cloud's file list having failed.
    std::optional<std::set<juce::String>> localStems() const;

private:
    bool readCloudFiles();
    void tidy();
    bool backUpAll();
    bool backUp (const juce::String& stem, const juce::File& wav);
    bool uploadAudio (const juce::String& stem, const juce::File& wav);
    bool uploadText (const juce::String& name, const juce::String& text);
    void applyChangesFromElsewhere();
    void applyChange (const juce::String& stem, const juce::File& wav, juce::int64 uploadedMs);
    bool inCloud (const juce::String& name) const { return cloudFiles.uploadedMs.count (name) > 0; }
    juce::int64 uploadedMs (const juce::String& name) const;

    const juce::File folder;
    const Service& service;
    Counters counters;
    std::function<bool()> shouldStop;

    FileList cloudFiles;
    bool looked = false;
    std::map<juce::String, juce::File> local;
    Marks marks;
};

} // namespace ln::cloud
