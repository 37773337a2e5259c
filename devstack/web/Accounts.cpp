/*
 * Runs device sign-ins: start hands out a device code and a user code, confirm marks the sign-in
 * by its user code, and poll trades the confirmed device code for a token. From then on knows
 * recognises the token by its hash until it is revoked.
 */
#include "devstack/web/Accounts.h"

#include "devstack/web/WebData.h"

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace devstack::web
{
namespace
{
// Each byte gives two hex digits, so 24 bytes make 48. A failed RAND_bytes throws, so the zeroed
// buffer never becomes a code or token.
std::string randomHex (int bytes)
{
    std::string raw ((std::size_t) bytes, '\0');
    if (RAND_bytes (reinterpret_cast<unsigned char*> (raw.data()), bytes) != 1)
        throw std::runtime_error ("no random bytes");
    return juce::String::toHexString (raw.data(), bytes, 0).toStdString();
}

// Eight letters a person can read off a screen, as "ABCD-EFGH".
std::string readableCode()
{
    static const char letters[] = "BCDFGHJKLMNPQRSTVWXZ";
    unsigned char raw[8];
    if (RAND_bytes (raw, sizeof (raw)) != 1)
        throw std::runtime_error ("no random bytes");
    std::string code;
    for (std::size_t i = 0; i < sizeof (raw); ++i)
    {
        if (i == 4)
            code += '-';
        // sizeof counts the terminating zero, so the remainder is over 20 letters: a byte of 45
        // gives index 5, an H.
        code += letters[raw[i] % (sizeof (letters) - 1)];
    }
    return code;
}
} // namespace

Accounts::Accounts (AccountConfig config) : account (std::move (config)) {}

Accounts::Started Accounts::start()
{
    const auto deviceCode = randomHex (24);
    const auto userCode = readableCode();
    signIns[deviceCode] = { userCode, Clock::now() + std::chrono::seconds (account.expiresInSeconds), false };
    return { deviceCode, userCode };
}

std::map<std::string, Accounts::SignIn>::iterator Accounts::findByUserCode (const std::string& userCode)
{
    return std::find_if (signIns.begin(), signIns.end(), [&] (const auto& entry) { return entry.second.userCode == userCode; });
}

bool Accounts::isWaiting (const std::string& userCode) const
{
    return std::any_of (signIns.begin(), signIns.end(), [&] (const auto& entry) {
        return entry.second.userCode == userCode && ! entry.second.confirmed && Clock::now() < entry.second.expires;
    });
}

bool Accounts::confirm (const std::string& userCode)
{
    if (! isWaiting (userCode))
        return false;
    findByUserCode (userCode)->second.confirmed = true;
    return true;
}

Accounts::Poll Accounts::poll (const std::string& deviceCode, std::string& token)
{
    const auto found = signIns.find (deviceCode);
    // The time limit ends only unconfirmed sign-ins; a confirmed one can still collect its token
    // later. An unknown code gets the same answer as an expired one.
    if (found == signIns.end() || (! found->second.confirmed && Clock::now() >= found->second.expires))
    {
        if (found != signIns.end())
            signIns.erase (found);
        return Poll::expired;
    }
    if (! found->second.confirmed)
        return Poll::pending;

    signIns.erase (found);
    token = randomHex (32);
    tokenHashes.insert (sha256Hex (token));
    return Poll::ok;
}

bool Accounts::knows (const std::string& token) const { return tokenHashes.count (sha256Hex (token)) > 0; }

void Accounts::revoke (const std::string& token) { tokenHashes.erase (sha256Hex (token)); }

// Sign-ins under way are untouched, so a confirmed one can still get a new token afterwards.
void Accounts::revokeAll() { tokenHashes.clear(); }

} // namespace devstack::web
