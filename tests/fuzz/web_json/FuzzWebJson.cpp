// libFuzzer target: the web service's JSON answers as the program reads them (the booth look-up, invites,
// upload offers, the account's answers), through the one strict reader, and the booth answer's fields.
// Whatever the reader accepts must survive being written out and read back, as descriptions and
// request bodies are. A download or upload address let through in plain text must name this
// machine as curl, which makes the request, reads it.

#include "common/StrictJson.h"
#include "common/WebAddress.h"
#include "session/BoothLookup.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace
{
// Nothing when curl refuses the address: then no request goes out at all.
std::optional<juce::String> hostAsCurlReadsIt (const juce::String& url)
{
    auto* parsed = curl_url();
    char* host = nullptr;
    std::optional<juce::String> result;
    if (curl_url_set (parsed, CURLUPART_URL, url.toRawUTF8(), 0) == CURLUE_OK
        && curl_url_get (parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK)
        result = juce::String::fromUTF8 (host);
    curl_free (host);
    curl_url_cleanup (parsed);
    return result;
}

void checkPlainAddressesStayHome (const juce::String& url)
{
    if (! ln::isSecureWebAddress (url) || url.startsWithIgnoreCase ("https://"))
        return;
    if (const auto host = hostAsCurlReadsIt (url); host.has_value() && ! ln::isLoopbackHost (*host))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto json = ln::readJson (data, size);
    const auto info = ln::BoothInfo::fromJson (json);
    if (info.isAudio() && info.kind != "audio")
        std::abort();
    checkPlainAddressesStayHome (info.url);

    if (json.isVoid())
        return 0;
    const auto written = ln::jsonText (json, false);
    const auto again = ln::readJson (written);
    if (again.isVoid() || ln::jsonText (again, false) != written)
        std::abort();
    return 0;
}
