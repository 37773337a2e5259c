#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

namespace devstack::web
{

// The one account the service signs in, as web.json describes it.
struct AccountConfig
{
    juce::String email = "artist@example.com";
    juce::String plan;   // empty: no cloud plan
    juce::int64 quotaBytes = 0, usedBytes = 0;
    int expiresInSeconds = 600;   // of a device code
    int intervalSeconds = 5;      // between polls, as the service asks
};

// Device sign-ins and the tokens they end with. Tokens are kept only as their SHA-256, and each
// device code hands its token out once.
class Accounts
{
public:
    using Clock = std::chrono::steady_clock;

    explicit Accounts (AccountConfig);

    struct Started
    {
        std::string deviceCode, userCode;
    };
    Started start();

    // False for a code never handed out, already confirmed, or expired.
    bool confirm (const std::string& userCode);
    bool isWaiting (const std::string& userCode) const;

    enum class Poll { pending, ok, expired };
    // The token is set only with ok.
    Poll poll (const std::string& deviceCode, std::string& token);

    bool knows (const std::string& token) const;
    void revoke (const std::string& token);
    void revokeAll();

    const AccountConfig& config() const { return account; }

private:
    struct SignIn
    {
        std::string userCode;
        Clock::time_point expires;
        bool confirmed = false;
    };

    std::map<std::string, SignIn>::iterator findByUserCode (const std::string& userCode);

    AccountConfig account;
    std::map<std::string, SignIn> signIns;   // by device code
    std::set<std::string> tokenHashes;
};

} // namespace devstack::web
