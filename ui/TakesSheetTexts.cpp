#include "ui/TakesSheetTexts.h"

#include "ui/PageTools.h"

#include <algorithm>
#include <cmath>

namespace ln::cloudtakes
{
namespace
{
    const juce::String dot = pages::utf8 (" \xc2\xb7 ");
    const juce::String takesFolder = pages::utf8 ("Music \xe2\x80\xba Lumenook \xe2\x80\xba My Takes");

    bool loadedWithTakes (const ViewState& s) { return s.cloudListState == 2 && ! s.cloudTakes.empty(); }

    int localCount (const std::vector<CloudTakeInfo>& takes)
    {
        return (int) std::count_if (takes.begin(), takes.end(), [] (const CloudTakeInfo& t) { return t.local; });
    }

    int groupOf (std::vector<juce::String>& keys, const juce::String& song)
    {
        const auto found = std::find (keys.begin(), keys.end(), song);
        if (found != keys.end())
            return (int) (found - keys.begin());
        keys.push_back (song);
        return (int) keys.size() - 1;
    }
} // namespace

std::vector<Row> rows (const std::vector<CloudTakeInfo>& takes)
{
    std::vector<juce::String> keys;
    std::vector<std::vector<int>> members;
    for (int i = 0; i < (int) takes.size(); ++i)
    {
        const auto group = (size_t) groupOf (keys, takes[(size_t) i].song);
        members.resize (keys.size());
        members[group].push_back (i);
    }
    const auto unnamed = std::find (keys.begin(), keys.end(), juce::String());
    if (unnamed != keys.end())
    {
        const auto at = unnamed - keys.begin();
        std::rotate (members.begin() + at, members.begin() + at + 1, members.end());
        std::rotate (unnamed, unnamed + 1, keys.end());
    }

    std::vector<Row> laidOut;
    int y = 0;
    for (size_t g = 0; g < keys.size(); ++g)
    {
        const auto& first = takes[(size_t) members[g].front()];
        const auto named = keys[g].isNotEmpty() && first.songName.isNotEmpty();
        laidOut.push_back ({ y, songRowHeight, -1, (int) members[g].size(), named ? first.songName : "Older takes" });
        y += songRowHeight;
        for (const auto entry : members[g])
        {
            laidOut.push_back ({ y, takeRowHeight, entry, 0, {} });
            y += takeRowHeight;
        }
    }
    return laidOut;
}

juce::StringArray notYetDownloaded (const ViewState& s)
{
    juce::StringArray names;
    for (const auto& take : s.cloudTakes)
        if (! take.local && ! s.downloading.contains (take.name))
            names.add (take.name);
    return names;
}

juce::String caption (const ViewState& s)
{
    if (! loadedWithTakes (s))
        return "Keepsake";
    auto text = "Keepsake" + dot + status::countOf ((int) s.cloudTakes.size(), "take");
    if (s.cloudQuotaBytes >= 1)
        text << dot << status::gigabytes (s.cloudUsedBytes) << " of " << status::gigabytes (s.cloudQuotaBytes)
             << " GB used";
    return text;
}

status::Line message (const ViewState& s)
{
    if (s.cloudError.isNotEmpty())
        return { s.cloudError, true };
    if (s.cloudListState == 1)
        return { "Couldn't reach Keepsake. Check your internet; it tries again soon.", true };
    if (s.cloudListState == 0)
        return { "Getting your takes...", false };
    if (! s.downloading.isEmpty())
        return { "Downloading " + status::countOf (s.downloading.size(), "take") + " to " + takesFolder
                     + pages::utf8 ("\xe2\x80\xa6"),
                 false };
    return { "Play any take straight from the cloud, or download it to this computer, into its song's folder.", false };
}

juce::String footer (const ViewState& s)
{
    return juce::String (localCount (s.cloudTakes)) + " of " + juce::String ((int) s.cloudTakes.size())
           + " downloaded" + dot + takesFolder;
}

juce::String manageLabel (const juce::String& webHost) { return "Manage on " + webHost + pages::utf8 (" \xe2\x86\x92"); }

juce::String clock (double seconds)
{
    const auto whole = (int) std::floor (std::max (seconds, 0.0));
    return juce::String (whole / 60) + ":" + status::twoDigits (whole % 60);
}

juce::String detail (const CloudTakeInfo& take, const ViewState& s)
{
    if (take.name == s.cloudLoading)
        return "Loading...";
    if (take.name == s.cloudPlaying)
        return clock (s.cloudPlaySeconds) + " / " + clock (take.seconds);
    return "Bar " + juce::String (take.startBar) + dot + clock (take.seconds);
}

juce::String uploadDate (double secondsSince1970)
{
    const juce::Time when ((juce::int64) std::llround (secondsSince1970 * 1000.0));
    return juce::String (when.getDayOfMonth()) + " " + when.getMonthName (true) + ", " + when.formatted ("%H:%M");
}

juce::String deleteQuestion (const CloudTakeInfo& take)
{
    return juce::String ("Delete from Keepsake?") + (take.local ? " The copy on this computer stays." : "");
}
} // namespace ln::cloudtakes
