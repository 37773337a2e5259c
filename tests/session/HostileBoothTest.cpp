#include "session/BoothLookup.h"

#include "common/StrictJson.h"
#include "tests/account/support/RawHttp.h"

#include <gtest/gtest.h>

namespace
{
std::string answer200 (const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string (body.size())
         + "\r\nConnection: close\r\n\r\n" + body;
}

std::string repeated (char c, std::size_t times) { return std::string (times, c); }

// A web service that answers the look-up with a document no reader should trust: each one reads as a
// malformed answer, which leads to the beat notice, and the program goes on.
TEST (HostileBoothAnswers, ReadAsAMalformedAnswer)
{
    const std::string valid = R"({"kind": "audio", "producer": "Ana", "numerator": 3, "url": ""})";
    const std::pair<const char*, std::string> bodies[] = {
        { "a million open brackets", repeated ('[', 1000000) },
        { "deep nesting inside", R"({"kind": "audio", "producer": "Ana", "x": )" + repeated ('[', 100000) + "}" },
        { "huge integer", R"({"kind": "audio", "producer": "Ana", "numerator": 99999999999999999999999})" },
        { "huge exponent", R"({"kind": "audio", "producer": "Ana", "numerator": 1e2147483648})" },
        { "truncated", R"({"kind": "audio", "producer": "Ana)" },
        { "invalid UTF-8", "{\"kind\": \"audio\", \"producer\": \"An\xff\"}" },
        { "over-size", R"({"kind": "audio", "producer": "Ana", "pad": ")" + repeated ('a', 3 * ln::mostJsonBytes) + "\"}" },
    };
    for (const auto& [what, body] : bodies)
    {
        SCOPED_TRACE (what);
        const auto server = ln::test::RawServer::answering (answer200 (body));
        const auto answer = ln::lookUpBooth (server.url (""), "WAVE2345");
        EXPECT_EQ (answer.status, 200);
        EXPECT_TRUE (answer.info.producer.isEmpty());
        EXPECT_EQ (ln::sessionStartFor (answer), ln::SessionStart::beatUnavailable);
    }

    const auto server = ln::test::RawServer::answering (answer200 (valid));
    const auto answer = ln::lookUpBooth (server.url (""), "WAVE2345");
    EXPECT_EQ (answer.info.producer, "Ana");
    EXPECT_EQ (answer.info.numerator, 3);
}
} // namespace
