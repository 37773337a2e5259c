/*
 * Polls for an invite, holds the first one listed, and forgets it once answered or stopped.
 */
#include "session/Invites.h"

#include "common/StrictJson.h"

namespace ln
{
Invites::Invites (AccountClient& client, juce::String& notice) : account (client), sessionNotice (notice) {}

void Invites::ask (std::function<bool()> stillIdle)
{
    if (outstanding)
        return;
    outstanding = true;
    account.request ("/api/invites", {}, [this, stillIdle = std::move (stillIdle)] (int status, const juce::var& json) {
        take (status, json, stillIdle());
    });
}

void Invites::take (int status, const juce::var& json, bool stillIdle)
{
    // Cleared before the checks, so a failed request does not block the next poll.
    outstanding = false;
    if (status != 200 || ! stillIdle)
        return;

    // var's [] on an array has no bounds check: an empty or missing list must not reach it.
    const auto* list = json["invites"].getArray();
    const auto first = list != nullptr && ! list->isEmpty() ? list->getFirst() : juce::var();
    Invite next { jsonInt (first["id"]), first["producer"].toString(), first["code"].toString() };
    // Polling returns the same invite again; only a different code may wipe the notice.
    if (next.code.isNotEmpty() && next.code != invite.code)
        sessionNotice.clear();
    invite = next;
}

void Invites::answer() { deleteAndForget ("/api/invites/"); }

void Invites::stop() { deleteAndForget ("/api/producers/"); }

void Invites::deleteAndForget (const juce::String& path)
{
    // Uses the held id, so it comes before forget(), which does not wait for the service's reply.
    if (! invite.isEmpty())
        account.request (path + juce::String (invite.id), {}, {}, "DELETE");
    forget();
}
} // namespace ln
