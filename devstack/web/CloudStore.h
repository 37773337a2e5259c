#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace devstack::web
{

// Where the cloud store's bytes live: an nginx that checks signed, expiring addresses
// (tests/support/with-nginx), whose folder this service reads and tidies directly.
struct StoreConfig
{
    std::string url;      // "http://127.0.0.1:PORT"; empty: no store, every cloud request answers 503
    juce::File folder;    // the files behind /obj/
    std::string secret;   // of the signatures
    int expiresSeconds = 600;
};

// The account's cloud files: which uploads are whole, when each arrived, which names the artist
// deleted, and the test controls that cut downloads short. One thread, as the service.
class CloudStore
{
public:
    explicit CloudStore (StoreConfig);

    bool configured() const { return ! config.url.empty(); }
    const StoreConfig& settings() const { return config; }

    struct File
    {
        juce::int64 size = 0;
        double uploaded = 0.0;   // seconds since 1970
    };
    const std::map<juce::String, File>& files() const { return stored; }
    const std::set<juce::String>& deleted() const { return deletedNames; }
    juce::int64 usedBytes() const;

    // A signed address of nginx for the name and the method.
    std::string signedAddress (const juce::String& name, const std::string& method) const;
    juce::File fileFor (const juce::String& name) const { return config.folder.getChildFile (name); }

    void offer (const juce::String& name, juce::int64 size) { offers[name] = size; }
    // True when the offered bytes are all in the folder; the file is then listed as of now.
    bool finish (const juce::String& name);
    bool remove (const juce::String& name);
    // Marks a description changed on another computer: it lists as uploaded now.
    void touch (const juce::String& name);

    void cutNext (const juce::String& name, int times) { cuts[name] += times; }
    // True, once per time asked, for a download of the name to be cut short.
    bool takeCut (const juce::String& name);

private:
    StoreConfig config;
    std::map<juce::String, File> stored;
    std::map<juce::String, juce::int64> offers;
    std::set<juce::String> deletedNames;
    std::map<juce::String, int> cuts;
};

// Names the store keeps: a take's audio or description, one file name with no way out of the folder.
bool isCloudFileName (const juce::String& name);

} // namespace devstack::web
