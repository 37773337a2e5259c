/*
 * Talks to the cloud in two legs: JSON exchanges with the account's service, and byte transfers
 * with the address such an answer offers. An upload announces name and size, PUTs the body to the
 * offered address and then confirms it; a download asks for an address and GETs it. Both legs
 * share the stop callback but have separate time-outs. The const methods keep nothing between
 * calls.
 */
#include "account/CloudService.h"

#include "account/CloudAnswers.h"
#include "account/StreamedHttp.h"
#include "common/StrictJson.h"

namespace ln::cloud
{

namespace
{
constexpr int requestTimeoutMs = 15000;
constexpr int dataTimeoutMs = 60000;

juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    const juce::var json (object);
    for (const auto& [key, value] : properties)
        object->setProperty (key, value);
    return json;
}

// Escaped as a parameter, so a name like "a&b" goes out as "a%26b" and does not split the query.
juce::String escaped (const juce::String& name) { return juce::URL::addEscapeChars (name, true); }
} // namespace

Service::Service (AccountClient::Credentials c, std::function<bool()> stop)
    : credentials (std::move (c)), shouldStop (std::move (stop))
{
}

juce::var Service::json (const juce::String& method, const juce::String& path, const juce::var& body, int& status) const
{
    const auto text = body.isVoid() ? juce::String() : jsonText (body, true);
    return AccountClient::exchange (credentials, method, path, text, true, requestTimeoutMs, status, shouldStop);
}

juce::var Service::list (int& status) const { return json ("GET", "/api/cloud/takes", {}, status); }

juce::var Service::files (int& status) const { return json ("GET", "/api/cloud/files", {}, status); }

Service::Upload Service::upload (const juce::String& name, juce::InputStream& body, juce::int64 size) const
{
    int status = 0;
    const auto offer = json ("POST", "/api/cloud/upload", objectOf ({ { "name", name }, { "size", size } }), status);
    // Checked before the address, because a full store would otherwise be reported as a plain
    // failure.
    if (status == 507)
        return Upload::full;
    const auto url = offeredAddress (offer);
    if (status != 200 || url.isEmpty())
        return Upload::failed;

    const streamed::Exchange put { url, "Content-Type: application/octet-stream", dataTimeoutMs, shouldStop };
    const auto stored = streamed::put (put, body, size);
    // The store may answer with any 2xx, while the service's own answers must be exactly 200.
    if (stored < 200 || stored > 299)
        return Upload::failed;

    // The confirmation decides the result: bytes that reached the store but were not confirmed
    // count as failed.
    json ("POST", "/api/cloud/done", objectOf ({ { "name", name } }), status);
    return status == 200 ? Upload::done : Upload::failed;
}

bool Service::download (const juce::String& name, juce::OutputStream& out, juce::int64 mostBytes, const juce::String& headers) const
{
    int status = 0;
    const auto offer = json ("GET", "/api/cloud/download?name=" + escaped (name), {}, status);
    const auto url = offeredAddress (offer);
    if (status != 200 || url.isEmpty())
        return false;
    const streamed::Exchange get { url, headers, dataTimeoutMs, shouldStop };
    return streamed::get (get, out, mostBytes) == 200;
}

int Service::remove (const juce::String& name) const
{
    int status = 0;
    AccountClient::exchange (credentials, "DELETE", "/api/cloud/files?name=" + escaped (name), {}, false,
                             requestTimeoutMs, status, shouldStop);
    return status;
}

} // namespace ln::cloud
