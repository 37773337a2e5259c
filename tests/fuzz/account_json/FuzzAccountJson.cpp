// libFuzzer target: the account answers of the web service (device sign-in start and poll, the
// account's details) as the client reads them, through the one strict reader. Whatever they are,
// the values read stay within what the client relies on: a token fit for a header line, byte counts
// that are not negative, an expiry that cannot overflow the deadline, a poll interval of 1 to 10 s.

#include "account/AccountAnswers.h"
#include "common/StrictJson.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace ln::account;
    const auto json = ln::readJson (data, size);

    const auto start = DeviceStart::fromJson (json);
    const auto interval = pollIntervalMs (start.intervalSeconds);
    if (start.expiresInSeconds < 0 || start.expiresInSeconds > 86400 || interval < 1000 || interval > 10000)
        std::abort();

    const auto poll = PollAnswer::fromJson (json);
    if (poll.token.isNotEmpty() && (poll.status != PollAnswer::Status::ok || ! isUsableToken (poll.token)))
        std::abort();
    if (poll.token.containsAnyOf ("\r\n "))
        std::abort();

    const auto details = AccountDetails::fromJson (json);
    if (details.quotaBytes < 0 || details.usedBytes < 0)
        std::abort();
    return 0;
}
