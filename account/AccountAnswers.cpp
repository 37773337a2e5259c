/*
 * Turns the web service's JSON answers on sign-in and account into plain structs, bounding numbers
 * on the way so that callers can compute deadlines and start timers from them directly. Byte
 * counts and the expiry go through jsonCount, and a poll's token is kept only if isUsableToken
 * accepts it.
 */
#include "account/AccountAnswers.h"

#include "common/StrictJson.h"

namespace ln::account
{
namespace
{
constexpr int shortestPollSeconds = 1, longestPollSeconds = 10;
constexpr int longestToken = 4096;
// A code that expires later than this is held for this long; the deadline must not overflow.
constexpr juce::int64 longestExpirySeconds = 24 * 3600;

// Whole numbers up to 2^53 are exact in a double; anything else reads as 0.
juce::int64 jsonCount (const juce::var& value)
{
    // A negative integer is clamped to 0, as a negative double is below.
    if (value.isInt() || value.isInt64())
        return juce::jmax ((juce::int64) 0, (juce::int64) value);
    if (! value.isDouble())
        return 0;
    const auto number = (double) value;
    // NaN fails these comparisons too. The range is tested before the cast because converting a
    // double that does not fit int64 is undefined.
    const bool whole = number >= 0.0 && number <= 9007199254740992.0 && number == std::floor (number);
    return whole ? (juce::int64) number : 0;
}
} // namespace

DeviceStart DeviceStart::fromJson (const juce::var& json)
{
    DeviceStart start;
    start.deviceCode = jsonString (json["device_code"]);
    start.url = jsonString (json["url"]);
    start.expiresInSeconds = juce::jmin (jsonCount (json["expires_in"]), longestExpirySeconds);
    start.intervalSeconds = jsonInt (json["interval"]);
    return start;
}

int pollIntervalMs (int intervalSeconds)
{
    // An interval of 0, as from a missing key, gives 1000 ms, and 60 gives 10000 ms.
    return juce::jlimit (shortestPollSeconds, longestPollSeconds, intervalSeconds) * 1000;
}

bool isUsableToken (const juce::String& token)
{
    if (token.isEmpty() || token.length() > longestToken)
        return false;
    // This refuses carriage returns and line feeds among others, which would end the Authorization
    // line early.
    for (auto c : token)
        if (c <= 0x20 || c >= 0x7f)
            return false;
    return true;
}

PollAnswer PollAnswer::fromJson (const juce::var& json)
{
    PollAnswer answer;
    const auto status = jsonString (json["status"]);
    if (status == "expired")
        answer.status = Status::expired;
    if (status == "ok")
    {
        answer.status = Status::ok;
        // An ok answer with an unusable token stays ok with an empty token, which
        // AccountClient::polled turns into an error text.
        if (const auto token = jsonString (json["token"]); isUsableToken (token))
            answer.token = token;
    }
    return answer;
}

AccountDetails AccountDetails::fromJson (const juce::var& json)
{
    AccountDetails details;
    details.email = jsonString (json["email"]);
    const auto& cloud = json["cloud"];
    details.plan = jsonString (cloud["plan"]);
    details.quotaBytes = jsonCount (cloud["quota_bytes"]);
    details.usedBytes = jsonCount (cloud["used_bytes"]);
    return details;
}

} // namespace ln::account
