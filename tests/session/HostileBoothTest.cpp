/*
 * Plays a web service on this machine through RawServer and watches what ln::lookUpBooth and
 * ln::sessionStartFor make of its answers. One test feeds broken JSON bodies under a 200 status
 * and then a good one. The other gives a good answer whose beat address points either at this
 * machine or at another of its addresses, and counts the requests that reach the beat server. The
 * servers are local objects that have to outlive the look-up made against them.
 */
#include "session/BoothLookup.h"

#include "common/StrictJson.h"
#include "tests/account/support/RawHttp.h"
#include "tests/support/LocalAddress.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// Content-Length is taken from the body itself, so a body of a million characters is announced at
// its true size and the reader meets the fault in the JSON, not in the HTTP framing.
std::string answer200 (const std::string& body, const std::string& type = "application/json")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string (body.size())
         + "\r\nConnection: close\r\n\r\n" + body;
}

std::string repeated (char c, std::size_t times) { return std::string (times, c); }

// A web service that answers the look-up with a document no reader should trust: each one reads as a
// malformed answer, which leads to the beat notice, and the program goes on.
TEST (HostileBoothAnswers, ReadAsAMalformedAnswer)
{
    // The control for the loop below: it goes through the same server and look-up, so a reader
    // that rejected everything would fail at the end of the test.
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
        // The status stays 200 although the body is unusable, so sessionStartFor has to tell this
        // case from a sound answer by something other than the status.
        EXPECT_EQ (answer.status, 200);
        EXPECT_TRUE (answer.info.producer.isEmpty());
        EXPECT_EQ (ln::sessionStartFor (answer), ln::SessionStart::beatUnavailable);
    }

    const auto server = ln::test::RawServer::answering (answer200 (valid));
    const auto answer = ln::lookUpBooth (server.url (""), "WAVE2345");
    EXPECT_EQ (answer.info.producer, "Ana");
    EXPECT_EQ (answer.info.numerator, 3);
}

// A tenth of a second of silence as a 16-bit mono WAV: a beat the reader takes.
std::string quietWav()
{
    // The buffer outlives the inner block. The writer owns the stream and both end with that
    // block, which completes the WAV header and the buffer's size before the bytes are copied into
    // the string.
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> silence (1, 4800);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    }
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

// The producer's beat crosses the network only under TLS: a plain address elsewhere is a failed download,
// and nothing is asked of it.
TEST (BoothBeatAddress, PlainHttpIsFetchedOnlyFromThisMachine)
{
    // A second address of this same machine stands for "elsewhere", so the beat server could be
    // asked and a count of 0 means that no request was made.
    const auto elsewhere = lntest::nonLoopbackAddress();
    if (elsewhere.isEmpty())
        GTEST_SKIP() << "this machine has no address but its loopback one";

    const struct
    {
        const char* what;
        juce::String host;
        ln::SessionStart start;
        std::size_t requests;
    } cases[] = {
        { "this machine", "127.0.0.1", ln::SessionStart::cloud, 1 },
        { "elsewhere", elsewhere, ln::SessionStart::beatUnavailable, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ln::test::RawServer beat ({ answer200 (quietWav(), "audio/wav"), {}, true });
        // The beat server has to exist first, because its address is written into the look-up's
        // JSON. Just the host differs between the two cases.
        const auto lookUp = ln::test::RawServer::answering (answer200 (
            R"({"kind": "audio", "bpm": 90, "numerator": 4, "denominator": 4, "producer": "Ana", "url": ")"
            + beat.url ("/beat.wav", c.host).toStdString() + "\"}"));

        const auto answer = ln::lookUpBooth (lookUp.url (""), "WAVE2345");
        EXPECT_EQ (ln::sessionStartFor (answer), c.start);
        // The start alone can't tell a refused address from a failed download; the request count
        // does, 1 for this machine and 0 elsewhere.
        EXPECT_EQ (beat.requests().size(), c.requests);
    }
}
} // namespace
