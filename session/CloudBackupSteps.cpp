/*
 * Decides when backup passes run, from plan changes, the tick count and the download queue. The
 * plan and queue length last seen are remembered, so a step acts on a change and not on every
 * call.
 */
#include "session/CloudBackupSteps.h"

namespace ln
{

namespace
{
constexpr int passTicks = 12000;   // 10 minutes
} // namespace

CloudBackupSteps::CloudBackupSteps (CloudSync& cloudSync, AccountClient& accountClient)
    : sync (cloudSync), account (accountClient)
{
}

void CloudBackupSteps::accountChanged (bool blocked)
{
    // Signed out counts as an empty plan, the same as an account without one.
    const auto plan = account.isSignedIn() ? account.details().plan : juce::String();
    if (planKnown && plan == rememberedPlan)
        return;
    planKnown = true;
    rememberedPlan = plan;
    if (plan.isEmpty())
        stop();
    start (blocked);
}

void CloudBackupSteps::tick (int ticks, bool blocked)
{
    // A pass changes the store's usage; the account tells it.
    if (sync.takeFinished() && account.isSignedIn())
        account.refresh();
    if (ticks % passTicks == 0)
        start (blocked);
    watchDownloads (blocked);
}

void CloudBackupSteps::watchDownloads (bool blocked)
{
    const auto progress = sync.progress();
    // Acting only on a change sets the failure notice once, as the queue empties.
    if (progress.downloadsQueued != downloadsRemembered)
    {
        downloadsRemembered = progress.downloadsQueued;
        if (downloadsRemembered == 0 && progress.downloadFailed)
            downloadNotice = downloadFailedText;
        else if (downloadsRemembered > 0)
            downloadNotice.clear();
    }
    if (downloadsRemembered > 0 && ! sync.isThreadRunning())
        start (blocked);
}

void CloudBackupSteps::fill (ViewState& s) const
{
    const auto progress = sync.progress();
    s.backupTotal = progress.takesTotal;
    s.backupDone = progress.takesBackedUp;
    s.backingUp = progress.busy;
    s.cloudFull = progress.full;
    s.cloudUnreachable = progress.failed;
    s.downloading = sync.downloadQueue();
    // An error already in the state wins, so this must run after CloudTakeActions::fill, which
    // overwrites cloudError.
    if (s.cloudError.isEmpty())
        s.cloudError = downloadNotice;
}

} // namespace ln
