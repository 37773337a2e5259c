#pragma once

#include "account/AccountClient.h"
#include "account/WebRequest.h"
#include "tests/account/support/WebProcess.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TempFolder.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ln::test
{

inline const juce::String accountEmail = "ada@example.com";

// lumenook-web as the account service, with a settings store pointed at it and an account client on
// a clock the test moves. The browser step records the addresses it was asked to open.
struct AccountService
{
    explicit AccountService (juce::var device = jsonObject ({ { "expires_in", 600 }, { "interval", 1 } }),
                             juce::var account = jsonObject ({ { "email", accountEmail }, { "plan", "Keepsake 50" },
                                                               { "quota_bytes", (juce::int64) 50000000000 }, { "used_bytes", 1234567 } }))
        : web (configured (device, account))
    {
        settings.setWebBase (web.url ({}));
    }

    juce::File configured (const juce::var& device, const juce::var& account) const
    {
        data.writeConfig (jsonObject ({ { "device", device }, { "account", account } }));
        return data.folder;
    }

    AccountClient& makeClient()
    {
        client = std::make_unique<AccountClient> (settings, "artist");
        client->clock = [this] { return nowMs; };
        client->openUrl = [this] (const juce::URL& url) { opened.push_back (url.toString (true)); };
        client->onChanged = [this] { ++changes; };
        return *client;
    }

    // The next `times` answers at this path, in place of the service's own.
    void cannedAnswer (const juce::String& path, int status, const juce::String& body, int times = 1, bool silent = false)
    {
        const auto control = jsonObject ({ { "path", path }, { "status", status }, { "body", body },
                                           { "times", times }, { "silent", silent } });
        int answered = 0;
        webRequestText ("POST", web.url ("/test/answer"), juce::JSON::toString (control, true), {}, 5000, answered);
    }

    int post (const juce::String& path, const juce::String& body, const juce::String& headers = {})
    {
        int answered = 0;
        webRequestText ("POST", web.url (path), body, headers, 5000, answered);
        return answered;
    }

    int statusOfMe (const juce::String& token)
    {
        int answered = 0;
        webRequestText ("GET", web.url ("/api/me"), {}, "Authorization: Bearer " + token, 5000, answered);
        return answered;
    }

    // Confirms the sign-in whose page the client opened, as the artist's click in the browser does.
    int confirmOpenedSignIn()
    {
        const auto code = juce::URL (opened.back()).getParameterValues()[0];
        return post ("/device/confirm", "user_code=" + code, "Content-Type: application/x-www-form-urlencoded");
    }

    // How many printed answers are exactly this line, once there are at least `least` or a few seconds passed.
    int linesOf (const std::string& line, int least = 1) const
    {
        int count = 0;
        lntest::runUntil ([&] {
            const auto log = juce::String (web.logHolding (line));
            juce::StringArray lines;
            lines.addLines (log);
            count = lines.indexOf (line) < 0 ? 0 : (int) std::count (lines.begin(), lines.end(), juce::String (line));
            return count >= least;
        }, 8000);
        return count;
    }

    static bool waitFor (const std::function<bool()>& condition) { return lntest::runUntil (condition, 20000); }

    juce::ScopedJuceInitialiser_GUI gui;
    WebDataFolder data;
    WebProcess web;
    lntest::TempFolder home { "account" };
    SettingsStore settings { home.child ("Lumenook/Lumenook Artist.settings") };
    std::unique_ptr<AccountClient> client;
    juce::int64 nowMs = 1000000;
    std::vector<juce::String> opened;
    int changes = 0;
};

} // namespace ln::test
