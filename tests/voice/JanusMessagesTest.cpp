// What the call reads from Janus and what it sends, without a server.

#include "voice/JanusMessages.h"

#include "common/StrictJson.h"

#include <gtest/gtest.h>

namespace
{
using namespace ln::janus;

juce::String fileText (const char* name)
{
    return juce::File (LUMENOOK_JANUS_CORPUS).getChildFile (name).loadFileAsString();
}

TEST (JanusAnswers, AJoinGivesOwnIdAndThePublishersWithTheirTracksByName)
{
    const auto answer = parseAnswer (fileText ("joined"));
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->kind, Answer::Kind::event);
    EXPECT_EQ (answer->videoroom, "joined");
    EXPECT_EQ (answer->id, 42);
    ASSERT_EQ (answer->publishers.size(), 1u);
    EXPECT_EQ (answer->publishers[0].display, "producer");
    ASSERT_EQ (answer->publishers[0].streams.size(), 2u);
    EXPECT_EQ (answer->publishers[0].streams[1].mid, "1");
    EXPECT_EQ (answer->publishers[0].streams[1].description, "music");
    EXPECT_TRUE (answer->publishers[0].streams[1].audio);
}

TEST (JanusAnswers, ASubscriptionNamesItsMidsByTheFeedsDescriptions)
{
    const auto answer = parseAnswer (fileText ("attached"));
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->feedDisplay, "producer");
    ASSERT_EQ (answer->streams.size(), 1u);
    EXPECT_EQ (answer->streams[0].description, "voice");
    ASSERT_TRUE (answer->jsep.has_value());
    EXPECT_EQ (answer->jsep->type, "offer");
    EXPECT_EQ (mediaIds (answer->jsep->sdp), std::vector<std::string> { "0" });
}

TEST (JanusAnswers, ErrorsOfJanusAndOfTheRoomCarryTheirCodes)
{
    EXPECT_EQ (parseAnswer (fileText ("error"))->errorCode, 458);
    EXPECT_EQ (parseAnswer (fileText ("wrong-pin"))->errorCode, 433);
    EXPECT_EQ (parseAnswer (fileText ("unpublished"))->gone, std::vector<juce::int64> { 43 });
}

// Answers over a bound, or not Janus's at all, are refused whole.
TEST (JanusAnswers, WhatBreaksABoundIsRefused)
{
    const auto publishers = [] (int count)
    {
        juce::String list;
        for (int i = 1; i <= count; ++i)
            list << (i > 1 ? "," : "") << "{\"id\":" << i << ",\"display\":\"p\"}";
        return "{\"janus\":\"event\",\"plugindata\":{\"data\":{\"videoroom\":\"event\",\"publishers\":[" + list + "]}}}";
    };
    const juce::String longName = juce::String::repeatedString ("n", (int) mostNameBytes + 1);
    const juce::String longSdp = juce::String::repeatedString ("a", (int) mostSdpBytes + 1);
    const struct { const char* why; juce::String text; bool read; } cases[] = {
        { "as many publishers as allowed", publishers ((int) mostPublishers), true },
        { "one publisher too many", publishers ((int) mostPublishers + 1), false },
        { "a display too long", "{\"janus\":\"event\",\"plugindata\":{\"data\":{\"publishers\":[{\"id\":1,\"display\":\"" + longName + "\"}]}}}", false },
        { "an SDP too long", "{\"janus\":\"event\",\"jsep\":{\"type\":\"offer\",\"sdp\":\"" + longSdp + "\"}}", false },
        { "no janus kind", "{\"transaction\":\"x\"}", false },
        { "not JSON", "janus", false },
        { "an array", "[]", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseAnswer (c.text).has_value(), c.read) << c.why;
}

TEST (JanusAddresses, TheRoomComesFromTheQueryAndTheEndpointIsTheRest)
{
    const auto address = parseRoomAddress ("ws://127.0.0.1:8188/janus?room=1234");
    ASSERT_TRUE (address.has_value());
    EXPECT_EQ (address->endpoint, "ws://127.0.0.1:8188/janus");
    EXPECT_EQ (address->room, 1234);
    EXPECT_EQ (parseRoomAddress ("wss://voice.example/janus?x=1&room=7")->room, 7);
    for (const auto* bad : { "ws://h/janus", "ws://h/janus?room=", "ws://h/janus?room=0", "ws://h/janus?room=12a",
                             "http://h/janus?room=1", "ws://h/janus?room=1234567890123456" })
        EXPECT_FALSE (parseRoomAddress (bad).has_value()) << bad;
}

TEST (JanusRequests, APublishNamesEachMidAndCarriesTheOffer)
{
    const auto request = ln::readJson (ln::jsonText (publish ({ "offer", "v=0" }, { { "a0", "voice", true }, { "a1", "music", true } }), true));
    EXPECT_EQ (request["janus"], juce::var ("message"));
    EXPECT_EQ (request["body"]["request"], juce::var ("publish"));
    EXPECT_EQ (request["body"]["descriptions"][1]["mid"], juce::var ("a1"));
    EXPECT_EQ (request["body"]["descriptions"][1]["description"], juce::var ("music"));
    EXPECT_EQ (request["jsep"]["sdp"], juce::var ("v=0"));

    const auto join = ln::readJson (ln::jsonText (joinAsPublisher (1234, "artist", "pin"), true));
    EXPECT_EQ (join["body"]["ptype"], juce::var ("publisher"));
    EXPECT_EQ (join["body"]["display"], juce::var ("artist"));
    EXPECT_EQ ((juce::int64) join["body"]["room"], 1234);
}

} // namespace
