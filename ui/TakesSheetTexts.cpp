/*
 * Words the sheet's texts from the view state without keeping anything between calls. The sheet
 * asks for the caption, message and footer as it paints, and the list for each take's detail, date
 * and delete question.
 */
#include "ui/TakesSheetTexts.h"

#include "ui/PageTools.h"

#include <algorithm>
#include <cmath>

namespace ln::cloudtakes
{
namespace
{
    // The bytes beyond ASCII go through a UTF-8 helper, because juce::String's plain char
    // constructor expects ASCII.
    const juce::String dot = pages::utf8 (" \xc2\xb7 ");
    const juce::String takesFolder = pages::utf8 ("Music \xe2\x80\xba Lumenook \xe2\x80\xba My Takes");

    bool loadedWithTakes (const ViewState& s) { return s.cloudListState == 2 && ! s.cloudTakes.empty(); }

    int localCount (const std::vector<CloudTake>& takes)
    {
        return (int) std::count_if (takes.begin(), takes.end(), [] (const CloudTake& t) { return t.local; });
    }
} // namespace

// Decides both whether "Download all" is enabled and what it requests, so takes already on their
// way are not asked for twice.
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
    // Without a quota the caption stops after the number of takes.
    if (s.cloudQuotaBytes >= 1)
        text << dot << status::gigabytes (s.cloudUsedBytes) << " of " << status::gigabytes (s.cloudQuotaBytes)
             << " GB used";
    return text;
}

status::Line message (const ViewState& s)
{
    // The first case that holds wins: an error hides every other message, and progress is told
    // only once the list has loaded.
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
    // Rounds down and treats negative times as 0, so 187.9 reads "3:07". Minutes do not roll over
    // into hours: 3725 seconds read "62:05".
    const auto whole = (int) std::floor (std::max (seconds, 0.0));
    return juce::String (whole / 60) + ":" + status::twoDigits (whole % 60);
}

juce::String detail (const CloudTake& take, const ViewState& s)
{
    // Loading is tested first, so a take named as both loading and playing shows no clock yet.
    if (take.name == s.cloudLoading)
        return "Loading...";
    if (take.name == s.cloudPlaying)
        return clock (s.cloudPlaySeconds) + " / " + clock (take.seconds);
    return "Bar " + juce::String (take.startBar) + dot + clock (take.seconds);
}

juce::String uploadDate (double secondsSince1970)
{
    // juce::Time counts in milliseconds, and its getters answer in the computer's local time zone.
    const juce::Time when ((juce::int64) std::llround (secondsSince1970 * 1000.0));
    return juce::String (when.getDayOfMonth()) + " " + when.getMonthName (true) + ", " + when.formatted ("%H:%M");
}

juce::String deleteQuestion (const CloudTake& take)
{
    return juce::String ("Delete from Keepsake?") + (take.local ? " The copy on this computer stays." : "");
}
} // namespace ln::cloudtakes
