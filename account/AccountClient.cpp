#include "account/AccountClient.h"

#include "account/WebRequest.h"
#include "common/StrictJson.h"

namespace ln
{
namespace
{
    constexpr int requestTimeoutMs = 15000;
    constexpr int poolStopTimeoutMs = 5000;
} // namespace

AccountClient::AccountClient (SettingsStore& store, juce::String appName) : settings (store), app (std::move (appName)) {}

AccountClient::~AccountClient()
{
    *alive = false;
    pool.removeAllJobs (true, poolStopTimeoutMs);
}

bool AccountClient::isSignedIn() const { return settings.accountToken().isNotEmpty(); }

juce::String AccountClient::webBase() const { return settings.webBase(); }

void AccountClient::request (const juce::String& path, const juce::var& body, Callback callback, const juce::String& method)
{
    const auto hasBody = ! body.isVoid();
    const auto verb = method.isNotEmpty() ? method : juce::String (hasBody ? "POST" : "GET");
    const auto text = hasBody ? jsonText (body, true) : juce::String();
    const auto headers = "Content-Type: application/json\r\nAuthorization: Bearer " + settings.accountToken();
    const auto url = webBase() + path;

    pool.addJob ([url, verb, text, headers, callback = std::move (callback), alive = alive] {
        int status = 0;
        const auto json = webRequestJson (verb, url, text, headers, requestTimeoutMs, status);
        juce::MessageManager::callAsync ([status, json, callback, alive] {
            if (*alive && callback)
                callback (status, json);
        });
    });
}
} // namespace ln
