#pragma once

#include "account/AccountClient.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace ln::cloud
{

// The web service's cloud requests, blocking, for the backup thread and pool jobs. The service's
// requests carry the account's bearer token; the store's signed addresses it hands out carry none.
class Service
{
public:
    Service (AccountClient::Credentials credentials, std::function<bool()> shouldStop = {});

    juce::var list (int& status) const;    // GET /api/cloud/takes
    juce::var files (int& status) const;   // GET /api/cloud/files

    enum class Upload { done, full, failed };
    // Announces, sends and confirms one file of size bytes read from body.
    Upload upload (const juce::String& name, juce::InputStream& body, juce::int64 size) const;

    // The file's bytes into out; false unless every byte of a 200 answer came (at most mostBytes).
    // headers go with the store's GET.
    bool download (const juce::String& name, juce::OutputStream& out, juce::int64 mostBytes,
                   const juce::String& headers = "Cache-Control: no-cache") const;

    // DELETE of one file; the status, 0 when no answer came.
    int remove (const juce::String& name) const;

private:
    juce::var json (const juce::String& method, const juce::String& path, const juce::var& body, int& status) const;

    AccountClient::Credentials credentials;
    std::function<bool()> shouldStop;
};

} // namespace ln::cloud
