#pragma once

#include "devstack/web/Accounts.h"
#include "devstack/web/CloudStore.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace devstack::web
{

// A session code whose producer left a stored beat.
struct Booth
{
    std::string beat;     // file below the beats folder
    std::string answer;   // a file below the beats folder sent as the look-up's answer, as a hostile service would
    juce::String kind, producer, project, song, name;
    double bpm = 0.0;
    int numerator = 4, denominator = 4;
    // How it answers take uploads, so tests can ask for each outcome.
    bool closed = false;   // 404: the cloud session has ended
    bool full = false;     // 507: no room for more takes
    int failFirst = 0;     // this many announcements answer 500 first
};

struct Invite
{
    int id = 0;
    juce::String producer, code;
};

// Everything the service knows, read from DIR/web.json; beat files live in DIR/beats, uploaded
// takes go to DIR/uploads/CODE/NAME.
struct WebData
{
    juce::File beats;
    juce::File uploads;
    std::map<juce::String, Booth> booths;   // by session code
    std::vector<Invite> invites;
    std::string tokenSha256;                // lowercase hex; empty: only tokens of sign-ins are accepted
    AccountConfig account;
    StoreConfig store;

    // Throws std::runtime_error with a readable reason when web.json is missing or not JSON.
    static WebData load (const juce::File& folder);
};

// Lowercase hexadecimal SHA-256 of the text.
std::string sha256Hex (const std::string& text);

} // namespace devstack::web
