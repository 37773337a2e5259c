#pragma once

// The account answers of the web service as the client reads them. Pure functions of juce_core:
// any answer, JSON or not, reads as something, with missing or mistyped keys empty or 0.

#include <juce_core/juce_core.h>

namespace ln::account
{

// The answer to POST /api/device/start.
struct DeviceStart
{
    juce::String deviceCode, url;
    juce::int64 expiresInSeconds = 0;
    int intervalSeconds = 0;

    static DeviceStart fromJson (const juce::var& json);
};

// How often a sign-in in progress polls: the service's interval held to 1 to 10 seconds.
int pollIntervalMs (int intervalSeconds);

// The answer to POST /api/device/poll. A token that could not travel in a header line as it is
// (empty, control characters, spaces, anything beyond printable ASCII, or very long) is no token.
struct PollAnswer
{
    enum class Status { pending, ok, expired };

    Status status = Status::pending;
    juce::String token;

    static PollAnswer fromJson (const juce::var& json);
};

bool isUsableToken (const juce::String& token);

// The answer to GET /api/me. A plan that is not a string is no plan; byte counts that are not
// whole non-negative numbers are 0.
struct AccountDetails
{
    juce::String email, plan;
    juce::int64 quotaBytes = 0, usedBytes = 0;

    static AccountDetails fromJson (const juce::var& json);
};

} // namespace ln::account
