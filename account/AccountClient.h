#pragma once

#include "app/SettingsStore.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace ln
{
// The artist's account on the web service, and the one way authorised JSON requests reach it.
class AccountClient
{
public:
    AccountClient (SettingsStore& settings, juce::String app);
    ~AccountClient();

    using Callback = std::function<void (int status, const juce::var& json)>;

    // Runs on the client's own pool thread; the callback comes back on the message thread, and never
    // after the client is gone. A void body makes a GET, any other body a POST; method overrides both.
    void request (const juce::String& path, const juce::var& body, Callback callback, const juce::String& method = {});

    bool isSignedIn() const;
    juce::String webBase() const;

private:
    SettingsStore& settings;
    const juce::String app;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    juce::ThreadPool pool { 1 };
};
} // namespace ln
