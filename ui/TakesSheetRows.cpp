/*
 * Groups the takes by song and stacks the resulting rows from y = 0 without gaps. One list holds
 * the song keys and a parallel one the indices of each song's takes, so both must always be
 * reordered together.
 */
#include "ui/TakesSheetRows.h"

#include "common/OlderTakes.h"

#include <algorithm>

namespace ln::cloudtakes
{
namespace
{
    int groupOf (std::vector<juce::String>& keys, const juce::String& song)
    {
        const auto found = std::find (keys.begin(), keys.end(), song);
        if (found != keys.end())
            return (int) (found - keys.begin());
        keys.push_back (song);
        return (int) keys.size() - 1;
    }
} // namespace

std::vector<Row> rows (const std::vector<CloudTake>& takes)
{
    std::vector<juce::String> keys;
    std::vector<std::vector<int>> members;
    for (int i = 0; i < (int) takes.size(); ++i)
    {
        const auto group = (size_t) groupOf (keys, takes[(size_t) i].song);
        // A new song has just lengthened the keys, so its member list must exist before it is
        // indexed.
        members.resize (keys.size());
        members[group].push_back (i);
    }
    const auto unnamed = std::find (keys.begin(), keys.end(), juce::String());
    if (unnamed != keys.end())
    {
        const auto at = unnamed - keys.begin();
        // Rotating moves the group without a song to the end and keeps the others in order: A,
        // none, B becomes A, B, none.
        std::rotate (members.begin() + at, members.begin() + at + 1, members.end());
        std::rotate (unnamed, unnamed + 1, keys.end());
    }

    std::vector<Row> laidOut;
    int y = 0;
    for (size_t g = 0; g < keys.size(); ++g)
    {
        // Never empty, since a key is only added along with a take.
        const auto& first = takes[(size_t) members[g].front()];
        const auto named = keys[g].isNotEmpty() && first.songName.isNotEmpty();
        const auto title = named ? first.songName : juce::String (olderTakesSong);
        laidOut.push_back ({ y, songRowHeight, -1, (int) members[g].size(), title });
        y += songRowHeight;
        for (const auto entry : members[g])
        {
            laidOut.push_back ({ y, takeRowHeight, entry, 0, {} });
            y += takeRowHeight;
        }
    }
    return laidOut;
}
} // namespace ln::cloudtakes
