/*
 * Runs the device sign-in and keeps the account's details, sending requests on a one-thread pool
 * and handling their answers back on the message thread. signIn asks for a code, started opens the
 * browser and starts the timer, each tick polls, and polled stores the token before refresh
 * fetches the details. The members starting, code and polling say how far a sign-in has got; they
 * are used on the message thread, so they have no lock.
 */
#include "account/AccountClient.h"

#include "account/StreamedHttp.h"
#include "common/StrictJson.h"
#include "common/WebAddress.h"

namespace ln
{
namespace
{
    constexpr int requestTimeoutMs = 15000;
    constexpr int poolStopTimeoutMs = 5000;

    juce::var emptyObject() { return juce::var (new juce::DynamicObject()); }

    juce::var objectWith (const char* key, const juce::String& value)
    {
        auto object = emptyObject();
        object.getDynamicObject()->setProperty (key, value);
        return object;
    }
} // namespace

AccountClient::AccountClient (SettingsStore& store, juce::String appName) : settings (store), app (std::move (appName))
{
    // The answer comes back through the message loop, so the owner can still set onChanged after
    // construction.
    if (isSignedIn())
        refresh();
}

AccountClient::~AccountClient()
{
    // The timer goes first so that no new poll is queued. Clearing alive then silences callbacks
    // already posted to the message loop, before the pool is told to stop.
    stopTimer();
    *alive = false;
    pool.removeAllJobs (true, poolStopTimeoutMs);
}

bool AccountClient::isSignedIn() const { return settings.accountToken().isNotEmpty(); }

juce::String AccountClient::webBase() const { return settings.webBase(); }

// The token travels with the job, so a request queued before a sign-out still carries it.
void AccountClient::request (const juce::String& path, const juce::var& body, Callback callback, const juce::String& method)
{
    // An empty object is not void, so signOut's body still makes a POST.
    const auto hasBody = ! body.isVoid();
    const auto verb = method.isNotEmpty() ? method : juce::String (hasBody ? "POST" : "GET");
    const auto text = hasBody ? jsonText (body, true) : juce::String();

    // The job holds copies and a share of alive instead of this. The callback may use the client,
    // so alive is tested on the message thread, where the client is also destroyed, and cannot
    // change between test and call.
    pool.addJob ([path, verb, text, credentials = credentials(), callback = std::move (callback), alive = alive] {
        int status = 0;
        const auto json = exchange (credentials, verb, path, text, true, requestTimeoutMs, status);
        juce::MessageManager::callAsync ([status, json, callback, alive] {
            if (*alive && callback)
                callback (status, json);
        });
    });
}

AccountClient::Credentials AccountClient::credentials() const { return { webBase(), settings.accountToken() }; }

juce::var AccountClient::exchange (const Credentials& credentials, const juce::String& method, const juce::String& path,
                                   const juce::String& body, bool json, int timeoutMs, int& status,
                                   std::function<bool()> shouldStop)
{
    status = 0;
    const auto url = credentials.webBase + path;
    // Status is still 0 here, so callers treat a refused address like a service that did not
    // answer.
    if (! isSecureWebAddress (url))
        return {};
    const auto bearer = "Authorization: Bearer " + credentials.token;
    const streamed::Exchange exchange { url, json ? "Content-Type: application/json\r\n" + bearer : bearer, timeoutMs, std::move (shouldStop) };
    // One byte past the reader's bound is enough to know the answer is too long.
    return readJson (streamed::exchange (exchange, method, { body.toRawUTF8(), body.getNumBytesAsUTF8() },
                                         (juce::int64) mostJsonBytes + 1, status));
}

// --- The device sign-in

void AccountClient::signIn()
{
    // A second call does nothing while the start request is out or a code is being polled.
    if (starting || code.isNotEmpty())
        return;
    starting = true;
    changed();
    request ("/api/device/start", objectWith ("app", app), [this] (int status, const juce::var& json) { started (status, json); });
}

void AccountClient::started (int status, const juce::var& json)
{
    // cancelSignIn clears starting, and an answer that arrives while it is clear is dropped before
    // it can open the browser.
    if (! starting)
        return;
    starting = false;

    const auto answer = account::DeviceStart::fromJson (json);
    // The browser is only sent where the token itself may go, never to a file or a script.
    if (status == 200 && answer.deviceCode.isNotEmpty() && isSecureWebAddress (answer.url))
    {
        errorText.clear();
        code = answer.deviceCode;
        // Seconds become clock milliseconds: 600 puts the deadline 600000 ms ahead. A missing
        // expiry reads as 0, so the first tick ends the sign-in.
        deadline = clock() + answer.expiresInSeconds * 1000;
        if (openUrl)
            openUrl (juce::URL (answer.url));
        startTimer (account::pollIntervalMs (answer.intervalSeconds));
    }
    else
    {
        errorText = signInFailedText;
    }
    changed();
}

void AccountClient::timerCallback()
{
    if (clock() >= deadline)
    {
        // The code expired without an answer: the artist simply is not signed in.
        stopPolling();
        return;
    }
    // One poll at a time: a slow answer makes ticks pass instead of piling up jobs in the pool.
    if (polling)
        return;
    polling = true;
    request ("/api/device/poll", objectWith ("device_code", code), [this] (int status, const juce::var& json) {
        polled (status, json);
    });
}

void AccountClient::polled (int status, const juce::var& json)
{
    // Cleared before any return, or one failed poll would block all later ones.
    polling = false;
    // A failed poll leaves the timer running, so the next tick tries again until the deadline.
    // After a cancel both starting and code are clear, and a late token is not stored.
    if (status != 200 || (! starting && code.isEmpty()))
        return;

    const auto answer = account::PollAnswer::fromJson (json);
    using Status = account::PollAnswer::Status;
    if (answer.status == Status::pending)
        return;
    if (answer.status == Status::ok && answer.token.isEmpty())
        errorText = signInFailedText;
    // Stored before stopPolling, which calls onChanged, so a listener already sees the client as
    // signed in.
    if (answer.status == Status::ok && answer.token.isNotEmpty())
        settings.setAccountToken (answer.token);
    stopPolling();
    if (isSignedIn())
        refresh();
}

void AccountClient::cancelSignIn() { stopPolling(); }

void AccountClient::stopPolling()
{
    stopTimer();
    starting = false;
    code.clear();
    changed();
}

// --- The account

void AccountClient::refresh()
{
    request ("/api/me", {}, [this] (int status, const juce::var& json) { refreshed (status, json); });
}

void AccountClient::refreshed (int status, const juce::var& json)
{
    // The user may have signed out while the request was under way; its details must not reappear.
    if (! isSignedIn())
        return;
    // The service no longer accepts the token, so it is dropped. Other failures keep the token and
    // the details last read.
    if (status == 401)
        return forgetAccount();
    if (status != 200)
        return;
    accountPresent = true;
    account = account::AccountDetails::fromJson (json);
    changed();
}

void AccountClient::signOut()
{
    // Must come before forgetAccount, because request copies the token that forgetAccount removes.
    // No callback is given, so the sign-out here does not depend on the answer.
    request ("/api/signout", emptyObject(), {});
    forgetAccount();
}

void AccountClient::forgetAccount()
{
    settings.removeAccountToken();
    accountPresent = false;
    account = {};
    changed();
}

void AccountClient::changed()
{
    if (onChanged)
        onChanged();
}
} // namespace ln
