/*
 * Tests the web service itself: its answers by path and method, its token check, its handling of
 * invites, and how it copes with broken or escaping requests. Well-formed requests go through the
 * HTTP helper, while those that need exact bytes or careful timing are written straight to the
 * socket. Tests that change invites read the list back afterwards, since the status alone does not
 * show what was changed. Where a request is meant to be refused, a valid one often follows to show
 * that the service still works.
 */
#include "account/WebRequest.h"
#include "tests/account/support/RawHttp.h"
#include "tests/account/support/StandardWeb.h"

#include <gtest/gtest.h>

namespace ln::test
{
namespace
{

constexpr int timeoutMs = 5000;

struct WebService : testing::Test
{
    // GoogleTest builds a new fixture for each test, so the invite tests can each expect to begin
    // with 7, 8 and 9 whatever another test deleted.
    StandardWeb service;

    juce::var json (const juce::String& method, const juce::String& pathAndQuery, const juce::String& headers, int& status)
    {
        return juce::JSON::parse (webRequestText (method, service.web.url (pathAndQuery), {}, headers, timeoutMs, status));
    }

    // For cases where only the status matters; the parsed body is dropped. Without headers the
    // request carries no token.
    int statusFor (const juce::String& method, const juce::String& pathAndQuery, const juce::String& headers = {})
    {
        int status = -1;
        json (method, pathAndQuery, headers, status);
        return status;
    }

    // Keeps the order of the answer, so comparisons with this array check the order too. A refused
    // request also gives an empty array, because a void var has size 0.
    juce::Array<int> inviteIds()
    {
        int status = -1;
        const auto invites = json ("GET", "/api/invites", withToken, status)["invites"];
        juce::Array<int> ids;
        for (int i = 0; i < invites.size(); ++i)
            ids.add (invites[i]["id"]);
        return ids;
    }

    // Sends the text as it is, for malformed requests and for paths whose dots an HTTP client
    // might tidy up before sending.
    std::string raw (const std::string& request) const { return rawExchange (service.web.port(), request); }
};

TEST_F (WebService, BoothAnswersEveryKeyWithItsConfiguredValue)
{
    int status = -1;
    const auto booth = json ("GET", "/api/booth?code=CLDB2345", {}, status);
    ASSERT_EQ (status, 200);

    const std::pair<const char*, juce::var> expected[] = {
        { "url", service.web.url ("/beats/night%20drive.lnm1") },
        { "kind", "lnm1" }, { "bpm", 92.5 }, { "numerator", 7 }, { "denominator", 8 },
        { "producer", producerMo }, { "project", "p-17" }, { "song", "Night Drive" }, { "name", "night" },
    };
    for (const auto& [key, value] : expected)
    {
        // Checked apart from the value, so a missing key is reported as missing and not just as an
        // empty string.
        EXPECT_TRUE (booth.hasProperty (key)) << key;
        // Both sides are compared as text, so 92.5 and 7 match by how they print and not by their
        // JSON type.
        EXPECT_EQ (booth[key].toString(), value.toString()) << key;
    }
}

TEST_F (WebService, AnswersEachRequestByPathAndMethod)
{
    // Codes are case-sensitive, as wave2345 shows. A known path with the wrong method gives 405
    // and an unknown path 404, while deleting an invite without a token gives 401.
    const std::tuple<const char*, const char*, int> cases[] = {
        { "GET",    "/api/booth?code=WAVE2345",        200 },
        { "GET",    "/api/booth?code=LIVE2345",        404 },   // live sessions have no booth
        { "GET",    "/api/booth?code=wave2345",        404 },
        { "GET",    "/api/booth",                      404 },
        { "POST",   "/api/booth?code=WAVE2345",        405 },
        { "GET",    "/beats/loops/plain.wav",          200 },
        { "GET",    "/beats/loops/missing.wav",        404 },
        { "PUT",    "/beats/loops/plain.wav",          405 },
        { "GET",    "/api/nothing",                    404 },
        { "DELETE", "/api/invites/9",                  401 },
    };
    for (const auto& [method, path, status] : cases)
        EXPECT_EQ (statusFor (method, path), status) << method << " " << path;
}

TEST_F (WebService, InvitesNeedTheBearerToken)
{
    // In order: no header, a wrong token, the right token without a scheme, the right token under
    // another scheme, the right token with one character added, and an empty token. The fifth
    // fails if only the beginning of the token is compared.
    const juce::String refused[] = {
        {},
        "Authorization: Bearer wrong-token",
        "Authorization: " + testToken,
        "Authorization: Basic " + testToken,
        "Authorization: Bearer " + testToken + "x",
        "Authorization: Bearer ",
    };
    const std::pair<const char*, const char*> endpoints[] = {
        { "GET", "/api/invites" }, { "DELETE", "/api/invites/7" }, { "DELETE", "/api/producers/7" },
    };
    for (const auto& [method, path] : endpoints)
    {
        for (const auto& headers : refused)
            EXPECT_EQ (statusFor (method, path, headers), 401) << method << " " << path << " with " << headers;
        // A 401 must also mean that nothing happened, so after the six refusals for each endpoint
        // all three invites must still be listed.
        EXPECT_EQ (inviteIds(), juce::Array<int> ({ 7, 8, 9 })) << "after refused " << method << " " << path;
    }
    EXPECT_EQ (statusFor ("GET", "/api/invites", withToken), 200);
}

TEST_F (WebService, ListsInvitesAndForgetsThemWhenAnsweredOrStopped)
{
    int status = -1;
    const auto first = json ("GET", "/api/invites", withToken, status)["invites"][0];
    EXPECT_EQ ((int) first["id"], 7);
    EXPECT_EQ (first["producer"].toString(), producerMo);
    EXPECT_EQ (first["code"].toString(), "CLDB2345");

    EXPECT_EQ (statusFor ("DELETE", "/api/invites/8", withToken), 200);
    EXPECT_EQ (inviteIds(), juce::Array<int> ({ 7, 9 }));
    // The repeated delete gives 404, so the first one really removed the invite.
    EXPECT_EQ (statusFor ("DELETE", "/api/invites/8", withToken), 404);

    // Stopping through one invite stops every invite of its producer.
    EXPECT_EQ (statusFor ("DELETE", "/api/producers/9", withToken), 200);
    // The 9 in the path is an invite's id; invite 7 goes as well because it has the same producer.
    EXPECT_TRUE (inviteIds().isEmpty());
}

TEST_F (WebService, RefusesBeatPathsOutsideTheBeatsFolder)
{
    // The same escape in several spellings: plain dots, dots as %2e, slashes as %2f, a climb from
    // a subfolder, absolute paths, and a zero byte as %00. A check made before percent-decoding
    // would miss some of them.
    const char* escapes[] = {
        "/beats/../web.json",
        "/beats/%2e%2e/web.json",
        "/beats/..%2fweb.json",
        "/beats/loops/../../web.json",
        "/beats/%2fetc%2fpasswd",
        "/beats//etc/passwd",
        "/beats/..%00/web.json",
        "/beats/../../../../../../etc/passwd",
    };
    // Besides the status, each answer is searched for the token's hash and for "root:", which
    // normally begins /etc/passwd, so leaked contents are noticed even in an error page.
    const auto hash = sha256Hex (testToken.toStdString());
    for (const auto* target : escapes)
    {
        const auto answer = raw ("GET " + std::string (target) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_GE (statusOf (answer), 400) << target;
        EXPECT_EQ (answer.find (hash), std::string::npos) << target;
        EXPECT_EQ (answer.find ("root:"), std::string::npos) << target;
    }
    // A path that only wanders inside the folder is fine.
    EXPECT_EQ (statusOf (raw ("GET /beats/loops/../loops/plain.wav HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")), 200);
}

TEST_F (WebService, SurvivesRequestsItCannotRead)
{
    const std::pair<const char*, std::string> requests[] = {
        { "garbage",               std::string ("\x01\x02\xff hello\r\n\r\n", 12) },
        { "no target",             "GET\r\n\r\n" },
        { "unknown version",       "GET /api/booth HTTP/7.5\r\nHost: x\r\n\r\n" },
        { "bad content length",    "POST /api/booth HTTP/1.1\r\nHost: x\r\nContent-Length: lots\r\n\r\n" },
        { "huge content length",   "POST /api/booth HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999\r\n\r\n" },
        { "bad chunk",             "POST /api/booth HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" },
        { "huge header",           "GET /api/booth HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string (100000, 'a') + "\r\n\r\n" },
        { "header without colon",  "GET /api/booth HTTP/1.1\r\nHost x\r\n\r\n" },
        { "cut off",               "GET /api/bo" },
    };
    for (const auto& [what, request] : requests)
    {
        SCOPED_TRACE (what);
        const auto answer = raw (request);
        // Closing the connection without a word is accepted as well as an error status; only a
        // success answer fails.
        EXPECT_TRUE (answer.empty() || statusOf (answer) >= 400) << answer.substr (0, 40);
        // Asked after every bad request, so a crash or hang is pinned on the request that caused
        // it.
        EXPECT_EQ (statusFor ("GET", "/api/booth?code=WAVE2345"), 200);
    }
}

TEST_F (WebService, LetsAClientWaitingForPermissionSendItsBody)
{
    // One connection is held open across both sends, because the body may follow only after the
    // interim answer.
    RawClient client (service.web.port());
    client.send ("DELETE /api/invites/8 HTTP/1.1\r\nHost: x\r\n" + withToken.toStdString()
                 + "\r\nExpect: 100-continue\r\nContent-Length: 2\r\nConnection: close\r\n\r\n");
    // The body has not been sent at this point, so a service that waited for it before answering
    // would never get here.
    EXPECT_EQ (statusOf (client.receiveUntil ("\r\n\r\n")), 100);

    client.send ("{}");
    // Reads what follows the interim answer, up to the end of the connection, which the request
    // asked to be closed.
    const auto answer = client.receiveAll();
    EXPECT_NE (answer.find ("HTTP/1.1 200 OK\r\n"), std::string::npos);
    EXPECT_EQ (inviteIds(), juce::Array<int> ({ 7, 9 }));
}

TEST_F (WebService, LogsMethodPathAndStatusButNoTokenOrQuery)
{
    statusFor ("GET", "/api/booth?code=CLDB2345");
    statusFor ("GET", "/api/invites", "Authorization: Bearer wrong-token");
    statusFor ("GET", "/api/invites", withToken);

    // This is the line of the last request, so the two earlier ones are expected in the same log
    // text.
    const auto log = service.web.logHolding ("GET /api/invites 200");
    // Matching the status right after the path also proves that "?code=CLDB2345" was left out.
    EXPECT_NE (log.find ("GET /api/booth 200\n"), std::string::npos) << log;
    EXPECT_NE (log.find ("GET /api/invites 401\n"), std::string::npos) << log;
    for (const char* secret : { "artist-token-for-tests", "wrong-token", "Bearer", "CLDB2345" })
        EXPECT_EQ (log.find (secret), std::string::npos) << secret;
}

} // namespace
} // namespace ln::test
