#pragma once

#include "account/AccountClient.h"
#include "account/CloudSync.h"
#include "account/WebRequest.h"
#include "tests/account/support/WebProcess.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace ln::test
{

// The nginx of tests/support/with-nginx, as its environment describes it.
struct NginxStore
{
    juce::String url = juce::SystemStats::getEnvironmentVariable ("LN_STORE_URL", {});
    juce::File folder { juce::SystemStats::getEnvironmentVariable ("LN_STORE_DIR", "/nonexistent") };
    juce::String secret = juce::SystemStats::getEnvironmentVariable ("LN_STORE_SECRET", {});

    bool running() const { return url.isNotEmpty() && folder.isDirectory(); }
};

// The cloud as the program meets it: nginx storing the bytes, lumenook-web handing out its signed
// addresses, a signed-in account with Keepsake, a takes folder of its own and the backup thread.
struct CloudStack
{
    static inline const juce::String token = "cloud-test-token-7f3a";

    explicit CloudStack (juce::int64 quotaBytes = (juce::int64) 50000000000);

    // Waits for the account's details, so that passes may start.
    bool signedIn();
    // Runs one whole pass; false when none started or it did not end in time.
    bool pass();

    // A take of mono samples in the song folder (made when missing) with its description.
    juce::File addTake (const juce::String& songFolder, const juce::String& stem, int samples, float level = 0.25f,
                        const juce::String& songId = {});

    juce::var description (const juce::String& stem, const juce::String& songId, const juce::String& songName) const;

    // Web requests as a test control or a second computer sends them.
    juce::var askWeb (const juce::String& method, const juce::String& path, const juce::String& body, int& status) const;
    void control (const juce::String& path, const juce::var& body) const;
    void cannedAnswer (const juce::String& path, int status, const juce::String& body, int times = 1, bool silent = false) const;
    // How many answers the service printed as exactly this line.
    int answered (const juce::String& line) const;

    juce::File stored (const juce::String& name) const { return store.folder.getChildFile (name); }
    void clearStore() const;

    juce::ScopedJuceInitialiser_GUI gui;
    NginxStore store;
    WebDataFolder data;
    std::unique_ptr<WebProcess> web;
    lntest::TempFolder home { "cloud" };
    juce::File takes = home.child ("My Takes");
    SettingsStore settings { home.child ("Lumenook/Lumenook Artist.settings") };
    std::unique_ptr<AccountClient> account;
    std::unique_ptr<CloudSync> sync;
};

// The samples of an audio file (WAV or FLAC), first channel, or none when it is no audio.
juce::AudioBuffer<float> samplesOf (const juce::File& file);

} // namespace ln::test
