/*
 * Checks the HTTP helper from two sides. The first group runs it against the real web service and
 * looks at JSON, binary downloads, error answers and DELETE. The second group points it at a raw
 * server that gives a fixed reply and records what it received, so the exact bytes of a request
 * can be compared and broken replies can be staged. In both, status starts at -1, which makes a
 * status the helper never set show up as a failure, while 0 is its result when no whole answer
 * came.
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

// The length is passed explicitly, so zero bytes inside the text are kept.
juce::MemoryBlock bytesOf (const std::string& text) { return { text.data(), text.size() }; }

// Text that does not parse gives a void var, and looking up a key in that gives another void var,
// so a bad answer fails the comparisons instead of crashing.
juce::var getJson (const juce::String& url, int& status)
{
    return juce::JSON::parse (webRequestText ("GET", url, {}, {}, timeoutMs, status));
}

// --- against lumenook-web ---------------------------------------------------------------------
struct WebRequestWithService : testing::Test
{
    StandardWeb service;
    juce::String url (const juce::String& pathAndQuery) const { return service.web.url (pathAndQuery); }
};

TEST_F (WebRequestWithService, GetsJsonWhoseBeatAddressPointsBackAtTheService)
{
    int status = -1;
    const auto booth = getJson (url ("/api/booth?code=CLDB2345"), status);

    EXPECT_EQ (status, 200);
    // The space in the file name arrives as %20, and the address already names this service, so it
    // can be requested as it stands. The next test does so.
    EXPECT_EQ (booth["url"].toString(), url ("/beats/night%20drive.lnm1"));
}

TEST_F (WebRequestWithService, DownloadsBeatFilesByteForByte)
{
    // Pointers into the fixture's service, so the beats are not copied into the table.
    const std::pair<const char*, const juce::MemoryBlock*> booths[] = {
        { "CLDB2345", &service.storedBeat },
        { "WAVE2345", &service.wavBeat },
    };
    for (const auto& [code, bytes] : booths)
    {
        SCOPED_TRACE (code);
        int status = -1;
        const auto beatUrl = getJson (url ("/api/booth?code=") + code, status)["url"].toString();
        // Uses the variant that returns a memory block, since beat files are binary and must not
        // pass through text.
        const auto downloaded = webRequest ("GET", beatUrl, {}, {}, timeoutMs, status);

        EXPECT_EQ (status, 200);
        EXPECT_TRUE (downloaded == *bytes);
    }
}

TEST_F (WebRequestWithService, PassesErrorStatusAndItsBodyThrough)
{
    int status = -1;
    // The body of a 404 must still reach the caller, because the error property is read from it.
    const auto answer = getJson (url ("/api/booth?code=LIVE2345"), status);

    EXPECT_EQ (status, 404);
    EXPECT_TRUE (answer.hasProperty ("error"));
}

TEST_F (WebRequestWithService, DeleteReachesTheServiceAsDelete)
{
    // Status 200 alone would not show which method arrived, so the list is fetched afterwards: of
    // invites 7, 8 and 9, only 8 may be missing.
    int status = -1;
    webRequest ("DELETE", url ("/api/invites/8"), {}, withToken, timeoutMs, status);
    ASSERT_EQ (status, 200);

    const auto invites = juce::JSON::parse (webRequestText ("GET", url ("/api/invites"), {}, withToken, timeoutMs, status));
    ASSERT_EQ (invites["invites"].size(), 2);
    EXPECT_EQ ((int) invites["invites"][0]["id"], 7);
    EXPECT_EQ ((int) invites["invites"][1]["id"], 9);
}

// --- on the wire --------------------------------------------------------------------------------
const std::string created = "HTTP/1.1 201 Created\r\nContent-Length: 5\r\nConnection: close\r\n\r\nfine!";

// Keeps the line break after the last header, so every header, the last one included, has "\r\n"
// on both sides and can be searched for as a whole line. Both helpers need a request that contains
// the blank line ending its head.
std::string headOf (const std::string& request) { return request.substr (0, request.find ("\r\n\r\n") + 2); }
std::string bodyOf (const std::string& request) { return request.substr (request.find ("\r\n\r\n") + 4); }

// Steps of 7 modulo 256 run through all 256 byte values before repeating, starting 0, 7, 14, and
// 37 gives 259 % 256 = 3. The body therefore contains zeros and line-break bytes that text
// handling would damage.
std::string binaryBody (std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes += static_cast<char> (i * 7 % 256);
    return bytes;
}

struct WireCase
{
    const char* method;
    std::string body;
    juce::String headers;
};

TEST (WebRequestOnTheWire, SendsMethodHeadersAndBodyAsGiven)
{
    // Bodies range from none to 2 << 20, which is 2097152 bytes, and DELETE appears both with and
    // without one. The two-line header entries check that a block of several headers is split
    // correctly on the wire.
    const WireCase cases[] = {
        { "GET",    "",                     "Authorization: Bearer abc" },
        { "POST",   "{\"device_code\":\"x\"}", "Content-Type: application/json\r\nAuthorization: Bearer abc" },
        { "PUT",    binaryBody (3000),      "Content-Type: audio/flac" },
        { "PUT",    binaryBody (2 << 20),   "Content-Type: audio/flac\r\nX-Part: 3" },
        { "DELETE", "",                     "Authorization: Bearer abc" },
        { "DELETE", "{\"why\":\"gone\"}",     "Content-Type: application/json" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.method) + " with " + juce::String ((int) c.body.size()) + " bytes");
        // A new server for each case, so its record can hold only this case's request.
        const auto server = RawServer::answering (created);
        int status = -1;
        const auto answer = webRequest (c.method, server.url ("/take?part=3"), bytesOf (c.body), c.headers, timeoutMs, status);

        EXPECT_EQ (status, 201);
        EXPECT_EQ (answer.toString(), "fine!");
        // Kept in a variable because request below is a reference into it.
        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), 1u);
        const auto& request = requests.front();
        EXPECT_EQ (request.substr (0, request.find ("\r\n")), std::string (c.method) + " /take?part=3 HTTP/1.1");
        for (const auto& line : juce::StringArray::fromLines (c.headers))
            EXPECT_NE (headOf (request).find ("\r\n" + line.toStdString() + "\r\n"), std::string::npos) << line;
        // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of body.
        EXPECT_TRUE (bodyOf (request) == c.body);
    }
}

TEST (WebRequestOnTheWire, SendsTheAddressExactlyAsGiven)
{
    const auto server = RawServer::answering (created);
    // Each part would change if the helper decoded or encoded again: "+" could become a space or
    // %2B, %7E a tilde, and %2F a slash. A signed address would then no longer match its
    // signature.
    const juce::String pathAndQuery = "/upload?sig=ab+c&t=%7E&key=a%2Fb";
    int status = -1;
    webRequest ("PUT", server.url (pathAndQuery), bytesOf ("take"), {}, timeoutMs, status);

    ASSERT_EQ (server.requests().size(), 1u);
    // rfind with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ (server.requests().front().rfind ("PUT " + pathAndQuery.toStdString() + " HTTP/1.1\r\n", 0), 0u);
}

// Each leaves the helper without a whole answer: status 0 and nothing to use.
TEST (WebRequestOnTheWire, GivesStatusZeroAndNoBodyWithoutAWholeAnswer)
{
    // The first two replies have a valid 200 head but fewer bytes than promised: 9 of 100, and
    // 8000000 of 16000000. The status must be 0 all the same, so a caller never takes a partial
    // body for a complete one.
    const std::pair<const char*, std::string> replies[] = {
        { "body cut short",    "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this" },
        // Long enough that the stream is handed out before the end arrives.
        { "long body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 16000000\r\n\r\n" + std::string (8000000, 'x') },
        { "not HTTP",          "hello there\r\n\r\n" },
        { "silence",           "" },   // bounded by the connection time-out
    };
    for (const auto& [what, reply] : replies)
    {
        SCOPED_TRACE (what);
        const auto server = RawServer::answering (reply);
        int status = -1;
        // One second instead of the usual five, since the silent server makes the helper wait for
        // the whole time-out.
        const auto answer = webRequest ("GET", server.url ("/api/me"), {}, {}, 1000, status);

        EXPECT_EQ (status, 0);
        EXPECT_EQ (answer.getSize(), 0u);
    }
}

TEST (WebRequestOnTheWire, GivesStatusZeroForAClosedPort)
{
    int status = -1;
    const auto answer = webRequest ("GET", "http://127.0.0.1:" + juce::String (closedPort()) + "/api/me", {}, {}, timeoutMs, status);

    EXPECT_EQ (status, 0);
    EXPECT_EQ (answer.getSize(), 0u);
}

// The test authority is trusted nowhere on this machine, so a verifying client must hang up.
TEST (WebRequestOnTheWire, RefusesACertificateFromAnUnknownAuthority)
{
    const juce::File certificates (LUMENOOK_TEST_CERTIFICATES);
    // The server would answer 201 if the handshake went through, so status 0 can be told apart
    // from a client that accepted the certificate.
    const RawServer server ({ created, RawServer::Tls { certificates.getChildFile ("localhost.pem"),
                                                        certificates.getChildFile ("localhost-key.pem") } });
    int status = -1;
    webRequest ("GET", server.url ("/api/me"), {}, withToken, timeoutMs, status);

    EXPECT_EQ (status, 0);
    // No request was recorded, so the token in the headers was not handed to the unverified
    // server.
    EXPECT_TRUE (server.requests().empty());
}

} // namespace
} // namespace ln::test
