#include "account/WebRequest.h"

#include "common/StrictJson.h"
#include "common/Utf8Text.h"

namespace ln
{

namespace
{
[[maybe_unused]] bool isKnownMethod (const juce::String& method)
{
    return method == "GET" || method == "POST" || method == "PUT" || method == "DELETE";
}

juce::URL withBody (const juce::String& address, const juce::MemoryBlock& body)
{
    // Without parsing, so signed addresses handed out by the service keep their exact query.
    const auto url = juce::URL::createWithoutParsing (address);
    return body.isEmpty() ? url : url.withPOSTData (body);
}

// The stream's own error flag is the only sign of an answer cut short or stalled after its headers.
bool endedCleanly (juce::InputStream& stream)
{
    auto* web = dynamic_cast<juce::WebInputStream*> (&stream);
    return web != nullptr && ! web->isError();
}

// Reads at most mostBytes of the answer (all of it when negative); an answer cut there counts as whole.
juce::MemoryBlock exchange (const juce::String& method,
                            const juce::String& url,
                            const juce::MemoryBlock& body,
                            const juce::String& extraHeaders,
                            int connectionTimeoutMs,
                            int& status,
                            juce::int64 mostBytes)
{
    jassert (isKnownMethod (method));
    jassert (connectionTimeoutMs > 0);

    int answered = 0;
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withHttpRequestCmd (method)
                             .withExtraHeaders (extraHeaders)
                             .withConnectionTimeoutMs (connectionTimeoutMs)
                             .withStatusCode (&answered);

    status = 0;
    auto stream = withBody (url, body).createInputStream (options);
    if (stream == nullptr)
        return {};

    juce::MemoryBlock answer;
    stream->readIntoMemoryBlock (answer, (ssize_t) mostBytes);
    const auto cut = mostBytes >= 0 && (juce::int64) answer.getSize() >= mostBytes;
    if (! cut && ! endedCleanly (*stream))
        return {};

    status = answered;
    return answer;
}
} // namespace

namespace
{
juce::MemoryBlock utf8Bytes (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }
} // namespace

juce::MemoryBlock webRequest (const juce::String& method,
                              const juce::String& url,
                              const juce::MemoryBlock& body,
                              const juce::String& extraHeaders,
                              int connectionTimeoutMs,
                              int& status)
{
    return exchange (method, url, body, extraHeaders, connectionTimeoutMs, status, -1);
}

juce::String webRequestText (const juce::String& method,
                             const juce::String& url,
                             const juce::String& body,
                             const juce::String& extraHeaders,
                             int connectionTimeoutMs,
                             int& status)
{
    const auto answer = webRequest (method, url, utf8Bytes (body), extraHeaders, connectionTimeoutMs, status);
    return utf8Text (answer.getData(), answer.getSize());
}

juce::var webRequestJson (const juce::String& method,
                          const juce::String& url,
                          const juce::String& body,
                          const juce::String& extraHeaders,
                          int connectionTimeoutMs,
                          int& status)
{
    // One byte past the reader's bound is enough to know the answer is too long.
    return readJson (exchange (method, url, utf8Bytes (body), extraHeaders, connectionTimeoutMs, status,
                               (juce::int64) mostJsonBytes + 1));
}

} // namespace ln
