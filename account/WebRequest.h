#pragma once

#include <juce_core/juce_core.h>

namespace ln
{

// One blocking HTTP exchange over juce::URL; run it on a worker thread, never the message thread.
//  method:        "GET", "POST", "PUT" or "DELETE"
//  url:           sent exactly as given (query strings are not re-encoded)
//  body:          sent when not empty, with any method
//  extraHeaders:  header lines separated by CR LF; a body without a Content-Type line goes out as
//                 application/x-www-form-urlencoded
//  connectionTimeoutMs: above 0; also the longest stall allowed while the answer arrives
//  status:        the answer's status code; 0 when no whole answer came (no connection, time-out,
//                 answer cut short), and the returned body is then empty
// Certificates are verified for https. Nothing is logged, so a bearer token in extraHeaders stays private.
juce::MemoryBlock webRequest (const juce::String& method,
                              const juce::String& url,
                              const juce::MemoryBlock& body,
                              const juce::String& extraHeaders,
                              int connectionTimeoutMs,
                              int& status);

// The same exchange with a UTF-8 text body and answer, for JSON.
juce::String webRequestText (const juce::String& method,
                             const juce::String& url,
                             const juce::String& body,
                             const juce::String& extraHeaders,
                             int connectionTimeoutMs,
                             int& status);

// The same exchange with a JSON answer, read strictly (common/StrictJson.h): void when it is not
// JSON or longer than the reader takes, and no more of it than that is read. The status is the
// answer's, as above.
juce::var webRequestJson (const juce::String& method,
                          const juce::String& url,
                          const juce::String& body,
                          const juce::String& extraHeaders,
                          int connectionTimeoutMs,
                          int& status);

} // namespace ln
