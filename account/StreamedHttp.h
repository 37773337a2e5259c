#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace ln
{

// HTTP exchanges through libcurl directly: juce::URL reads an upload's whole body into memory first,
// and sleeps 100 ms while each of its connections opens, which a pass of hundreds of requests
// cannot afford. Blocking: worker threads only. Only addresses the account's data may travel to are asked
// (https, or http on this machine); https certificates are verified, redirects are not followed.
namespace streamed
{
    struct Exchange
    {
        juce::String url;
        juce::String headers;   // header lines separated by CR LF
        int timeoutMs = 60000;  // to connect, and the longest stall while bytes flow
        std::function<bool()> shouldStop;   // asked while the transfer runs; true ends it
    };

    // PUTs exactly size bytes read from body. The answer's status; 0 when no whole answer came.
    int put (const Exchange& exchange, juce::InputStream& body, juce::int64 size);

    // One exchange with a small body and answer (JSON): method GET, POST, PUT or DELETE; body sent
    // when not empty. The status, 0 when no whole answer came; an answer longer than mostBytes keeps
    // its status but comes back empty.
    juce::MemoryBlock exchange (const Exchange& exchange, const juce::String& method, const juce::MemoryBlock& body,
                                juce::int64 mostBytes, int& status);

    // GETs the answer into out. The status; 0 when no whole answer came (cut short, stopped, or
    // longer than mostBytes). Bytes of a failed answer may have reached out: the caller discards them.
    int get (const Exchange& exchange, juce::OutputStream& out, juce::int64 mostBytes);
} // namespace streamed

} // namespace ln
