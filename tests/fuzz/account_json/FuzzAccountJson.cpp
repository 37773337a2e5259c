// libFuzzer target: the account answers of the web service (device sign-in start and poll, the
// account's details, the cloud list and file list) and the takes folder's cloud marker, as the
// client reads them, through the one strict reader. Whatever they are,
// the values read stay within what the client relies on: a token fit for a header line, byte counts
// that are not negative, an expiry that cannot overflow the deadline, a poll interval of 1 to 10 s.

#include "account/AccountAnswers.h"
#include "account/CloudAnswers.h"
#include "account/CloudList.h"
#include "account/CloudMarker.h"
#include "common/StrictJson.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
// Every take keeps a name and sane numbers, every one lands in exactly one song, the takes without
// a song come last, and times read as whole milliseconds or unknown.
void checkCloudAnswers (const juce::var& json)
{
    const auto takes = ln::cloudTakesFrom (json["takes"]);
    for (const auto& take : takes)
        if (take.name.isEmpty() || take.startBar < 1 || ! (take.seconds >= 0.0) || ! std::isfinite (take.uploaded))
            std::abort();
    const auto songs = ln::groupBySong (takes);
    std::size_t grouped = 0;
    for (std::size_t i = 0; i < songs.size(); ++i)
    {
        grouped += songs[i].takes.size();
        if (songs[i].takes.empty() || songs[i].title.isEmpty() || (songs[i].key.isEmpty() && i + 1 != songs.size()))
            std::abort();
    }
    if (grouped != takes.size())
        std::abort();

    for (const auto& [name, ms] : ln::cloud::FileList::fromJson (json).uploadedMs)
        if (name.isEmpty() || ms < -1)
            std::abort();
    for (const auto& [stem, mark] : ln::cloud::marksFrom (json))
        if (mark.hash.isEmpty() || mark.uploaded < -1)
            std::abort();
}
} // namespace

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

    checkCloudAnswers (json);
    return 0;
}
