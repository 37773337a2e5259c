/*
 * Fixes which hosts count as this machine, and which web addresses are accepted because they use
 * https or stay on this machine. Both tests walk a table of texts and expected answers, with near
 * misses beside the accepted forms.
 */
#include "common/WebAddress.h"

#include <gtest/gtest.h>

namespace ln
{
namespace
{
struct Case
{
    const char* text;
    bool expected;
};

TEST (LoopbackHosts, AreThisMachineAndNothingThatMerelyLooksLikeIt)
{
    const Case cases[] = {
        { "localhost", true },      { "LocalHost", true },       { "127.0.0.1", true },
        { "127.255.3.9", true },    { "::1", true },             { "[::1]", true },
        { "", false },              { "localhost.", false },     { "localhost.example", false },
        { "mylocalhost", false },   { "128.0.0.1", false },      { "10.127.0.1", false },
        { "127.0.0", false },       { "127.0.0.1.5", false },    { "127.0.0.256", false },
        { "127.0.0.1.example", false }, { "127.0.0.-1", false }, { "127.0.0.1x", false },
        { "127.0.0.", false },      { "::2", false },            { "192.0.2.2", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isLoopbackHost (c.text), c.expected) << "'" << c.text << "'";
}

TEST (SecureWebAddresses, AreHttpsOrPlainHttpToThisMachine)
{
    const Case cases[] = {
        { "https://web.example/beats/1.wav", true },
        { "HTTPS://web.example:8443/put?id=3", true },
        { "http://127.0.0.1:8080/beats/1.wav", true },
        { "http://localhost/put", true },
        { "HTTP://LOCALHOST:80", true },
        { "http://[::1]:9000/x", true },
        { "http://127.0.0.1/?x=1", true },

        { "http://web.example/beats/1.wav", false },
        { "http://192.0.2.2:8080/beats/1.wav", false },
        { "http://127.0.0.1@web.example/", false },           // a user named like this machine
        { "http://localhost:80@web.example/", false },
        { "http://localhost\\@web.example/", false },
        { "http://localhost.web.example/", false },
        { "http://[::1]web.example/", false },
        { "http://127.0.0.1:80:90/", false },
        { "http://127.0.0.1:/", false },
        { "http://127.0.0.1?@web.example/", false },
        { "http://127.0.0.1#@web.example/", false },
        { "http:///127.0.0.1/", false },
        { "ftp://127.0.0.1/beat.wav", false },
        { "ws://127.0.0.1/", false },
        { " https://web.example/", false },
        { "web.example/beat.wav", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isSecureWebAddress (c.text), c.expected) << "'" << c.text << "'";
}
} // namespace
} // namespace ln
