// libFuzzer target: the account answers of the web service (device sign-in start and poll, the
// account's details, the cloud list as the takes sheet lays it out, the file list, the store's
// address in an upload or download offer) and the takes folder's cloud marker, as the client reads
// them, through the one strict reader. Whatever they are, the values read stay within what the
// client relies on: a token fit for a header line, byte counts that are not negative, an expiry that
// cannot overflow the deadline, a poll interval of 1 to 10 s, an address data may travel to.

#include "account/AccountAnswers.h"
#include "account/CloudAnswers.h"
#include "account/CloudList.h"
#include "account/CloudMarker.h"
#include "common/StrictJson.h"
#include "common/WebAddress.h"
#include "ui/TakesSheetRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

namespace
{
// Every take keeps a name and sane numbers. The sheet's rows stand one under the other, each take
// exactly once under a titled header that counts the takes after it; a song's takes keep the
// service's order, no song has two headers, and the takes without a song come last.
void checkCloudList (const juce::var& json)
{
    const auto takes = ln::cloudTakesFrom (json["takes"]);
    for (const auto& take : takes)
        if (take.name.isEmpty() || take.startBar < 1 || ! (take.seconds >= 0.0) || ! std::isfinite (take.uploaded))
            std::abort();

    std::vector<int> listed (takes.size(), 0);
    std::set<juce::String> songs;
    juce::String song;
    bool opening = false, songless = false;
    int y = 0, left = 0, last = -1;
    for (const auto& row : ln::cloudtakes::rows (takes))
    {
        if (row.y != y || row.height <= 0)
            std::abort();
        y = row.bottom();
        if (row.isSong())
        {
            if (left != 0 || row.count < 1 || row.title.isEmpty() || songless)
                std::abort();
            left = row.count;
            last = -1;
            opening = true;
            continue;
        }
        if (left <= 0 || row.entry <= last || row.entry >= (int) takes.size())
            std::abort();
        const auto& take = takes[(size_t) row.entry];
        if (opening)
        {
            song = take.song;
            songless = song.isEmpty();
            opening = false;
            if (! songs.insert (song).second)
                std::abort();
        }
        if (take.song != song)
            std::abort();
        --left;
        ++listed[(size_t) row.entry];
        last = row.entry;
    }
    if (left != 0 || std::count (listed.begin(), listed.end(), 1) != (std::ptrdiff_t) takes.size())
        std::abort();
}

void checkCloudAnswers (const juce::var& json)
{
    checkCloudList (json);

    // The store's address of an upload or download offer goes to libcurl as it is.
    const auto address = ln::cloud::offeredAddress (json);
    if (address.isNotEmpty() && (! ln::isSecureWebAddress (address) || address.containsAnyOf (" \t\r\n")))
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
