#pragma once

#include "account/AccountClient.h"
#include "account/CloudSync.h"
#include "ui/ViewState.h"

#include <juce_core/juce_core.h>

namespace ln
{

// The controller's steps of the cloud backup: when passes start and stop, the account refresh
// after each pass, and what the screens show of it. Message thread.
class CloudBackupSteps
{
public:
    static constexpr const char* downloadFailedText = "Some takes didn't download. Check your internet and try again.";

    CloudBackupSteps (CloudSync& sync, AccountClient& account);

    // blocked: a live session is on or a take records, when no pass may start.

    // A change of the account's cloud state (Keepsake taken up, or gone) starts a pass.
    void accountChanged (bool blocked);
    // Every tick: the account refresh a finished pass asks for, the pass every 10 minutes, and a
    // pass for downloads queued while none runs.
    void tick (int ticks, bool blocked);
    void takeSaved (bool blocked) { start (blocked); }
    void sessionLeft() { start (false); }
    // Sign-out, a session starting, a take starting: a running pass ends at its next take.
    void stop() { sync.stopPass(); }

    void fill (ViewState& s) const;

private:
    void start (bool blocked) { sync.startPass (blocked); }
    void watchDownloads (bool blocked);

    CloudSync& sync;
    AccountClient& account;
    juce::String rememberedPlan;
    bool planKnown = false;
    int downloadsRemembered = 0;
    juce::String downloadNotice;
};

} // namespace ln
