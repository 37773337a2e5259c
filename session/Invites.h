#pragma once

#include "account/AccountClient.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace ln
{
// A producer's invitation to a session; empty when the id is 0 and the code empty.
struct Invite
{
    int id = 0;
    juce::String producer, code;

    bool isEmpty() const { return id == 0 && code.isEmpty(); }
};

// The one invite held at a time, polled while the artist is idle.
class Invites
{
public:
    // A new invite clears the session notice: the artist has something new to act on.
    Invites (AccountClient& account, juce::String& sessionNotice);

    // Asks the service unless a request is still out; stillIdle is checked again when the answer comes.
    void ask (std::function<bool()> stillIdle);

    // The service's answer to an invites request.
    void take (int status, const juce::var& json, bool stillIdle);

    // "Not now", and the first step of "Join".
    void answer();
    // "Stop invites": none more from this producer.
    void stop();
    void forget() { invite = {}; }

    const Invite& held() const { return invite; }

private:
    void deleteAndForget (const juce::String& path);

    AccountClient& account;
    juce::String& sessionNotice;
    Invite invite;
    bool outstanding = false;
};
} // namespace ln
