/*
 * Checks how the account service's JSON answers turn into plain values: account details, poll
 * answers and the start of a sign-in. Each text goes through readJson() and then a fromJson(), and
 * the results are compared field by field. Bad input has to end in an empty, zero or bounded
 * value, because the readers have no other way here to report it.
 */
#include "account/AccountAnswers.h"
#include "common/StrictJson.h"

#include <gtest/gtest.h>

namespace ln::account
{
namespace
{

TEST (AccountAnswers, TheAccountReadsMissingOrMistypedKeysAsEmpty)
{
    struct Case
    {
        const char* json;
        const char* email;
        const char* plan;
        juce::int64 quota, used;
    };
    // The numbers probe the range: 12345678901234 and 5e9 need more than 32 bits and are read
    // whole, while 1e20 does not fit 64 bits and gives 0, as do a fraction, a negative number and
    // a number in quotes.
    const Case cases[] = {
        { R"({"email":"a@b.c","cloud":{"plan":"Keepsake","quota_bytes":12345678901234,"used_bytes":7}})", "a@b.c", "Keepsake", 12345678901234, 7 },
        { R"({"email":"a@b.c","cloud":{"quota_bytes":100}})", "a@b.c", "", 100, 0 },
        { R"({"email":"a@b.c","cloud":{"plan":7}})", "a@b.c", "", 0, 0 },
        { R"({"email":"a@b.c","cloud":{"plan":null}})", "a@b.c", "", 0, 0 },
        { R"({"email":"a@b.c","cloud":"Keepsake"})", "a@b.c", "", 0, 0 },
        { R"({"email":5,"cloud":{"plan":"K","quota_bytes":"100","used_bytes":-3}})", "", "K", 0, 0 },
        { R"({"cloud":{"plan":"K","quota_bytes":1e20,"used_bytes":2.5}})", "", "K", 0, 0 },
        { R"({"cloud":{"plan":"K","quota_bytes":5e9,"used_bytes":true}})", "", "K", 5000000000, 0 },
        { R"([{"email":"a@b.c"}])", "", "", 0, 0 },
        { "not json", "", "", 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto details = AccountDetails::fromJson (readJson (juce::String (c.json)));
        EXPECT_EQ (details.email, c.email) << c.json;
        EXPECT_EQ (details.plan, c.plan) << c.json;
        EXPECT_EQ (details.quotaBytes, c.quota) << c.json;
        EXPECT_EQ (details.usedBytes, c.used) << c.json;
    }
}

TEST (AccountAnswers, OnlyOkAndExpiredEndAPoll)
{
    using Status = PollAnswer::Status;
    // The status is matched by case, so "OK" leaves the poll pending. A token that is not plain
    // text without spaces reads as empty while the status stays ok, and a token beside any other
    // status is dropped.
    const std::tuple<const char*, Status, const char*> cases[] = {
        { R"({"status":"ok","token":"t-1"})", Status::ok, "t-1" },
        { R"({"status":"ok"})", Status::ok, "" },
        { R"({"status":"ok","token":"a b"})", Status::ok, "" },
        { R"({"status":"ok","token":["t-1"]})", Status::ok, "" },
        { R"({"status":"expired","token":"t-1"})", Status::expired, "" },
        { R"({"status":"OK","token":"t-1"})", Status::pending, "" },
        { R"({"status":"pending"})", Status::pending, "" },
        { R"({"token":"t-1"})", Status::pending, "" },
        { "[]", Status::pending, "" },
    };
    for (const auto& [json, status, token] : cases)
    {
        const auto answer = PollAnswer::fromJson (readJson (juce::String (json)));
        EXPECT_EQ (answer.status, status) << json;
        EXPECT_EQ (answer.token, token) << json;
    }
}

TEST (AccountAnswers, AStartHoldsItsExpiryToADay)
{
    // 1e15 seconds is cut to 24 * 3600 = 86400, and a negative expiry becomes 0.
    const auto start = DeviceStart::fromJson (readJson (juce::String (R"({"device_code":"d","url":"u","expires_in":1e15,"interval":2})")));
    EXPECT_EQ (start.deviceCode, "d");
    EXPECT_EQ (start.url, "u");
    EXPECT_EQ (start.expiresInSeconds, 86400);
    EXPECT_EQ (start.intervalSeconds, 2);
    EXPECT_EQ (DeviceStart::fromJson (readJson (juce::String (R"({"expires_in":-5})"))).expiresInSeconds, 0);
    // Takes seconds and gives milliseconds, held to 1000 at the least and 10000 at the most.
    EXPECT_EQ (pollIntervalMs (30), 10000);
    EXPECT_EQ (pollIntervalMs (0), 1000);
    EXPECT_EQ (pollIntervalMs (-1), 1000);
    EXPECT_EQ (pollIntervalMs (10), 10000);
}

} // namespace
} // namespace ln::account
