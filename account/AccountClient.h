#pragma once

#include "account/AccountAnswers.h"
#include "app/SettingsStore.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace ln
{
// The artist's account on the web service: the device sign-in in the browser, the account's
// details, sign-out, and the one way authorised JSON requests reach the service. Message thread
// only; the requests themselves run on the client's own pool thread, one at a time in order.
class AccountClient : public juce::Timer
{
public:
    // Asks for the account's details at once when a token is stored.
    AccountClient (SettingsStore& settings, juce::String app);
    ~AccountClient() override;

    static constexpr const char* signInFailedText =
        "Couldn't reach Lumenook to sign in. Check your internet and try again.";

    std::function<void()> onChanged;
    std::function<void (const juce::URL&)> openUrl = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    // Milliseconds of a steady clock; tests move it by hand to pass a sign-in's deadline.
    std::function<juce::int64()> clock = [] { return (juce::int64) juce::Time::getMillisecondCounterHiRes(); };

    using Callback = std::function<void (int status, const juce::var& json)>;

    // What an authorised request needs, copied on the message thread for work on another thread.
    struct Credentials
    {
        juce::String webBase, token;
    };
    Credentials credentials() const;

    // The blocking exchange behind every authorised request, for worker threads: the bearer
    // header (with the JSON content type in front of it when json), a strict JSON answer, and the
    // same refusal of any address the token may not travel to. body is empty for none; shouldStop,
    // when given, is asked while the exchange waits and ends it (status 0).
    static juce::var exchange (const Credentials& credentials, const juce::String& method, const juce::String& path,
                               const juce::String& body, bool json, int timeoutMs, int& status,
                               std::function<bool()> shouldStop = {});

    // The callback comes back on the message thread, never after the client is gone, with status 0
    // when no answer came. A void body makes a GET, any other body a POST; method overrides both.
    // The token goes only to an https:// service or one on this machine: any other address is not
    // asked at all and answers status 0.
    void request (const juce::String& path, const juce::var& body, Callback callback, const juce::String& method = {});

    void signIn();
    // Gives up a sign-in in progress: its code is forgotten and a late answer does nothing.
    void cancelSignIn();
    // Sends the token that was valid to /api/signout, and forgets the account at once.
    void signOut();
    void refresh();

    // The poll step of a sign-in in progress.
    void timerCallback() override;

    bool isSignedIn() const;
    juce::String webBase() const;
    bool hasAccount() const { return accountPresent; }
    const account::AccountDetails& details() const { return account; }
    const juce::String& deviceCode() const { return code; }
    bool isStarting() const { return starting; }
    const juce::String& error() const { return errorText; }

private:
    void started (int status, const juce::var& json);
    void polled (int status, const juce::var& json);
    void stopPolling();
    void refreshed (int status, const juce::var& json);
    void forgetAccount();
    void changed();

    SettingsStore& settings;
    const juce::String app;

    bool accountPresent = false;
    account::AccountDetails account;
    juce::String code, errorText;
    bool starting = false, polling = false;
    juce::int64 deadline = 0;

    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    juce::ThreadPool pool { 1 };

    JUCE_DECLARE_NON_COPYABLE (AccountClient)
};
} // namespace ln
