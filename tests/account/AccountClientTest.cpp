/*
 * Runs the account client through sign-in, refresh and sign-out against a test web service. A
 * sign-in asks for a device code, opens the confirmation page, polls on a timer until a token
 * comes, and then reads the account. Tests either queue canned answers for a path or let the
 * service answer by itself, and judge the outcome by the client's state, the opened addresses and
 * the service's log. A canned answer has to be queued before the request it is meant for.
 */
#include "tests/account/support/AccountService.h"

#include <gtest/gtest.h>

namespace ln::test
{
namespace
{

// The helpers build on each other: confirming needs a page that was opened, so
// signInThroughTheService() first waits for the device code. A failed ASSERT inside a helper
// leaves only that helper, and the test itself goes on.
struct SignIn : testing::Test, AccountService
{
    juce::String startAnswer (const juce::String& extra) const
    {
        // The extra text is put straight before the closing brace, so it has to be empty or begin
        // with a comma.
        return "{\"device_code\":\"dc-1\",\"url\":\"" + web.url ("/device?user_code=BCDF-GHJK") + "\"" + extra + "}";
    }

    // Starts a sign-in whose start answer is canned, and waits for its outcome.
    void startWith (int status, const juce::String& answer)
    {
        cannedAnswer ("/api/device/start", status, answer);
        // A client left from an earlier call is used again; a test that wants a fresh one resets
        // it first.
        auto& account = client != nullptr ? *client : makeClient();
        account.signIn();
        // The starting state has to be set before signIn() returns, or the wait below could end
        // before anything was sent.
        EXPECT_TRUE (account.isStarting());
        ASSERT_TRUE (waitFor ([&] { return ! account.isStarting(); }));
    }

    // With no canned answer queued, the service hands out a real device code that can be confirmed
    // later.
    void startThroughTheService()
    {
        makeClient().signIn();
        ASSERT_TRUE (waitFor ([this] { return client->deviceCode().isNotEmpty(); }));
    }

    void signInThroughTheService()
    {
        startThroughTheService();
        ASSERT_EQ (confirmOpenedSignIn(), 200);
        ASSERT_TRUE (waitFor ([this] { return client->hasAccount(); }));
    }
};

TEST_F (SignIn, PollsAtTheServicesIntervalHeldToOneToTenSeconds)
{
    // 30 is cut to 10 seconds and 3 is kept. A missing, zero or negative interval gives 1 second,
    // and so does "7", because a number in quotes is not read as a number.
    const std::pair<const char*, int> cases[] = {
        { ",\"interval\":30,\"expires_in\":600", 10000 }, { ",\"interval\":0,\"expires_in\":600", 1000 },
        { ",\"expires_in\":600", 1000 },                  { ",\"interval\":-4,\"expires_in\":600", 1000 },
        { ",\"interval\":3,\"expires_in\":600", 3000 },   { ",\"interval\":\"7\",\"expires_in\":600", 1000 },
    };
    for (const auto& [extra, intervalMs] : cases)
    {
        // Without a new client the sign-in of the case before would still be running, and its
        // opened address would be counted again.
        client.reset();
        opened.clear();
        startWith (200, startAnswer (extra));
        EXPECT_EQ (client->getTimerInterval(), intervalMs) << extra;
        EXPECT_EQ (client->deviceCode(), "dc-1") << extra;
        ASSERT_EQ (opened.size(), 1u) << extra;
        EXPECT_TRUE (opened[0].endsWith ("/device?user_code=BCDF-GHJK")) << opened[0];
        EXPECT_TRUE (client->error().isEmpty());
    }
}

TEST_F (SignIn, AFailedStartShowsTheErrorAndOpensNothing)
{
    // The 500 carries a good body, so the status alone has to fail it. The last addresses are well
    // formed, but a file, a script or plain http to another host must not be opened.
    const std::pair<int, juce::String> cases[] = {
        { 500, startAnswer ({}) },
        { 200, "not json" },
        { 200, "{}" },
        { 200, "{\"device_code\":\"\",\"url\":\"" + web.url ("/device") + "\"}" },
        { 200, "{\"device_code\":7,\"url\":\"" + web.url ("/device") + "\"}" },
        { 200, "{\"device_code\":\"dc-1\"}" },
        { 200, "{\"device_code\":\"dc-1\",\"url\":\"file:///etc/passwd\"}" },
        { 200, "{\"device_code\":\"dc-1\",\"url\":\"javascript:alert(1)\"}" },
        { 200, "{\"device_code\":\"dc-1\",\"url\":\"http://example.com/device\"}" },
        { 200, "[\"dc-1\"]" },
    };
    for (const auto& [status, answer] : cases)
    {
        // The same client serves all the cases, so this also shows that a failed start leaves it
        // able to start again.
        startWith (status, answer);
        EXPECT_EQ (client->error(), AccountClient::signInFailedText) << answer;
        EXPECT_TRUE (client->deviceCode().isEmpty()) << answer;
        EXPECT_FALSE (client->isTimerRunning()) << answer;
        EXPECT_TRUE (opened.empty()) << answer;
    }
}

TEST_F (SignIn, ConfirmedInTheBrowserItKeepsTheTokenAndReadsTheAccount)
{
    startThroughTheService();
    EXPECT_TRUE (opened.at (0).startsWith (web.url ("/device?user_code=")));
    // Two pending answers are awaited before the confirmation, so the token can only come from a
    // later poll.
    EXPECT_GE (linesOf ("POST /api/device/poll 200", 2), 2) << "pending answers keep it polling";
    EXPECT_TRUE (client->deviceCode().isNotEmpty());
    EXPECT_FALSE (client->isSignedIn());

    ASSERT_EQ (confirmOpenedSignIn(), 200);
    ASSERT_TRUE (waitFor ([this] { return client->hasAccount(); }));
    EXPECT_TRUE (client->isSignedIn());
    EXPECT_FALSE (client->isTimerRunning());
    EXPECT_TRUE (client->deviceCode().isEmpty());
    EXPECT_EQ (client->details().email, accountEmail);
    EXPECT_EQ (client->details().plan, "Keepsake 50");
    // More than 32 bits can hold, so a narrowed field would show here.
    EXPECT_EQ (client->details().quotaBytes, 50000000000);
    EXPECT_EQ (client->details().usedBytes, 1234567);

    const auto token = settings.accountToken();
    EXPECT_EQ (statusOfMe (token), 200);
    // The token may be sent to the service but must not turn up in its log, nor as readable text
    // in any file under the home folder.
    EXPECT_EQ (web.logHolding ("GET /api/me 200").find (token.toStdString()), std::string::npos);
    for (const auto& file : home.path().findChildFiles (juce::File::findFiles, true))
        EXPECT_FALSE (file.loadFileAsString().contains (token)) << file.getFullPathName();
}

TEST_F (SignIn, OnlyOkAndExpiredEndIt)
{
    startWith (200, startAnswer (",\"interval\":1,\"expires_in\":600"));
    // None of these is a final answer: an unknown status, a status of the wrong type, broken JSON
    // and a token without a status all leave the sign-in waiting.
    const char* goOn[] = { "{\"status\":\"pending\"}", "{\"status\":\"slow_down\"}", "{\"status\":5}",
                           "not json", "{\"token\":\"t-1\"}" };
    for (const auto* answer : goOn)
        cannedAnswer ("/api/device/poll", 200, answer);
    // The body would sign in if it were read, so this shows that a failed request is passed over
    // whatever it carries.
    cannedAnswer ("/api/device/poll", 500, "{\"status\":\"ok\",\"token\":\"t-1\"}");
    cannedAnswer ("/api/device/poll", 200, "{\"status\":\"expired\"}");

    ASSERT_TRUE (waitFor ([this] { return client->deviceCode().isEmpty(); }));
    // Five answers that go on and the expired one make six with status 200; the 500 is counted
    // apart.
    EXPECT_EQ (linesOf ("POST /api/device/poll 200", 6), 6);
    EXPECT_EQ (linesOf ("POST /api/device/poll 500"), 1);
    EXPECT_FALSE (client->isTimerRunning());
    EXPECT_TRUE (client->error().isEmpty()) << "an expired code ends the sign-in silently";
    EXPECT_FALSE (client->isSignedIn());
}

TEST_F (SignIn, TheDeadlineEndsItWithoutAnotherPoll)
{
    // The ten-second interval keeps the timer from firing by itself during the test, so the polls
    // are those made by the direct calls to timerCallback().
    startWith (200, startAnswer (",\"interval\":10,\"expires_in\":60"));
    // The code lasts 60000 ms. One millisecond before that a poll still goes out; at exactly 60000
    // the sign-in ends instead.
    nowMs += 59999;
    client->timerCallback();
    EXPECT_EQ (linesOf ("POST /api/device/poll 200"), 1);

    nowMs += 1;
    client->timerCallback();
    EXPECT_TRUE (client->deviceCode().isEmpty());
    EXPECT_FALSE (client->isTimerRunning());
    EXPECT_TRUE (client->error().isEmpty());
    // Leaves time for a stray poll to reach the log before the lines are counted again.
    lntest::runFor (300);
    EXPECT_EQ (linesOf ("POST /api/device/poll 200"), 1);
}

TEST_F (SignIn, PressingSignInAgainWhileItRunsDoesNothing)
{
    startThroughTheService();
    const auto code = client->deviceCode();
    // A second start would replace the code and open a second page, so the code, the opened
    // addresses and the log are all compared.
    client->signIn();
    lntest::runFor (300);
    EXPECT_EQ (client->deviceCode(), code);
    EXPECT_EQ (opened.size(), 1u);
    EXPECT_EQ (linesOf ("POST /api/device/start 200"), 1);

    client->cancelSignIn();
    EXPECT_TRUE (client->deviceCode().isEmpty());
    EXPECT_FALSE (client->isTimerRunning());
}

TEST_F (SignIn, ATokenThatCannotTravelAsItIsSignsNobodyIn)
{
    // The doubled backslashes are JSON escapes, so the decoded tokens hold a real line break and a
    // real accented letter. A line break could start a header of its own in a request that carried
    // the token.
    const juce::String tokens[] = { "\"\"", "5", "\"two words\"", "\"t-1\\r\\nX-Other: 1\"", "\"t\\u00e9\"",
                                    "\"" + juce::String::repeatedString ("a", 5000) + "\"" };
    for (const auto& token : tokens)
    {
        client.reset();
        startWith (200, startAnswer (",\"interval\":1,\"expires_in\":600"));
        cannedAnswer ("/api/device/poll", 200, "{\"status\":\"ok\",\"token\":" + token + "}");
        // The answer's status is ok, so polling ends; the unusable token then has to show as an
        // error and not as a silent end.
        ASSERT_TRUE (waitFor ([this] { return client->deviceCode().isEmpty(); })) << token;
        EXPECT_FALSE (client->isSignedIn()) << token;
        EXPECT_EQ (client->error(), AccountClient::signInFailedText) << token;
    }
}

TEST_F (SignIn, A401FromTheAccountSignsOutAtOnceAndOnlyOnce)
{
    signInThroughTheService();
    const auto token = settings.accountToken();
    // The token is made invalid on the service only, so the client learns of it from the answer to
    // its next request.
    ASSERT_EQ (post ("/test/revoke", "{}"), 200);
    client->refresh();
    ASSERT_TRUE (waitFor ([this] { return ! client->isSignedIn(); }));
    EXPECT_FALSE (client->hasAccount());
    EXPECT_TRUE (client->details().email.isEmpty());
    EXPECT_EQ (client->details().quotaBytes, 0);
    // Long enough for a repeated request to show up in the log, where exactly one 401 is expected.
    lntest::runFor (1500);
    EXPECT_EQ (linesOf ("GET /api/me 401"), 1);
}

TEST_F (SignIn, AFailingAccountAnswerKeepsTheDetails)
{
    signInThroughTheService();
    // The body names another address, so reading a failed answer would change the email checked
    // below.
    cannedAnswer ("/api/me", 500, "{\"email\":\"other@example.com\"}");
    cannedAnswer ("/api/me", 404, "{}");
    // One refresh for each canned answer.
    for (int i = 0; i < 2; ++i)
        client->refresh();
    // The log shows that the last request was answered; the callbacks posted for it are then run
    // before the state is checked.
    EXPECT_EQ (linesOf ("GET /api/me 404"), 1);
    lntest::runPosted();
    EXPECT_TRUE (client->isSignedIn());
    EXPECT_EQ (client->details().email, accountEmail);
    EXPECT_EQ (client->details().plan, "Keepsake 50");
}

TEST_F (SignIn, SignOutSendsTheTokenThatWasValidAndForgetsItAtOnce)
{
    signInThroughTheService();
    const auto token = settings.accountToken();
    const auto before = changes;
    client->signOut();
    // Nothing is waited for between the call and these checks, so forgetting the account must not
    // depend on the service's answer.
    EXPECT_FALSE (client->isSignedIn());
    EXPECT_FALSE (client->hasAccount());
    EXPECT_GT (changes, before);

    // 200 only with a valid token, which the service then revokes.
    EXPECT_EQ (linesOf ("POST /api/signout 200"), 1);
    // The copy taken before the sign-out is refused now, which shows that the token was revoked
    // and not only dropped here.
    EXPECT_EQ (statusOfMe (token), 401);
}

TEST_F (SignIn, ATimeOutIsAFailedStart)
{
    // The service holds this request open without answering. The wait below allows 40 seconds, so
    // that the client's own time limit runs out first.
    cannedAnswer ("/api/device/start", 200, {}, 1, true);
    makeClient().signIn();
    ASSERT_TRUE (lntest::runUntil ([this] { return ! client->isStarting(); }, 40000));
    EXPECT_EQ (client->error(), AccountClient::signInFailedText);
    EXPECT_TRUE (opened.empty());
}

TEST_F (SignIn, TheServiceConfirmsACodeOnceAndHandsItsTokenOutOnce)
{
    startThroughTheService();
    const auto form = "Content-Type: application/x-www-form-urlencoded";
    // A code that was not handed out and an empty one are both unknown to the service.
    EXPECT_EQ (post ("/device/confirm", "user_code=BCDF-GHJK", form), 404);
    EXPECT_EQ (post ("/device/confirm", "user_code=", form), 404);
    ASSERT_EQ (confirmOpenedSignIn(), 200);
    EXPECT_EQ (confirmOpenedSignIn(), 404);
    ASSERT_TRUE (waitFor ([this] { return client->hasAccount(); }));

    int status = 0;
    // An unknown device code is answered with status 200 and "expired", so a client that polls
    // with it stops and gets no token.
    const auto again = webRequestText ("POST", web.url ("/api/device/poll"), "{\"device_code\":\"dc-unknown\"}", {}, 5000, status);
    EXPECT_EQ (status, 200);
    EXPECT_EQ (juce::JSON::parse (again)["status"].toString(), "expired");
    EXPECT_FALSE (again.contains ("token"));
}

TEST (AccountRequests, NeverLeaveForAPlainAddressElsewhere)
{
    // This test has no fixture, so it sets up the message loop itself. It is declared first in
    // order to outlive the client.
    juce::ScopedJuceInitialiser_GUI gui;
    lntest::TempFolder home { "account" };
    SettingsStore settings { home.child ("Lumenook/Lumenook Artist.settings") };
    settings.setWebBase ("http://192.0.2.1:9");
    settings.setAccountToken ("t-1");
    AccountClient account (settings, "artist");
    // -1 means that no answer has come yet, which keeps it apart from the 0 reported for a request
    // that got no HTTP status.
    int status = -1;
    account.request ("/api/invites", {}, [&] (int answered, const juce::var&) { status = answered; });
    ASSERT_TRUE (lntest::runUntil ([&] { return status >= 0; }, 40000));
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (account.isSignedIn()) << "no answer is not a 401";
}

} // namespace
} // namespace ln::test
