/*
 * Carries out HTTP transfers on one curl handle per thread. Each call makes an Easy, which resets
 * the handle, lets prepare() check the address and set the shared options, adds its own options
 * and then blocks until the transfer ends. Answers pass through a Sink, which counts bytes and
 * ends the transfer beyond its limit. curl holds plain pointers to the sink, the header list, the
 * body and the exchange, so these must live until the transfer returns.
 */
#include "account/StreamedHttp.h"

#include "common/WebAddress.h"

#include <curl/curl.h>

#include <memory>

namespace ln::streamed
{

namespace
{
// One handle per thread, kept between exchanges: its connections stay open, so a pass of hundreds
// of requests to the same two servers does not open a connection for each.
CURL* threadsHandle()
{
    struct Kept
    {
        CURL* handle = curl_easy_init();
        ~Kept()
        {
            if (handle != nullptr)
                curl_easy_cleanup (handle);
        }
    };
    // Destroyed when its thread ends, which also closes the connections it kept.
    thread_local Kept kept;
    return kept.handle;
}

// Readies the thread's handle for one exchange: the reset clears the last exchange's options but
// leaves open connections alone. It owns only the header list. Exchanges must not nest on a
// thread, for example from a stop callback, since both would use the same handle.
struct Easy
{
    Easy() : handle (threadsHandle())
    {
        if (handle != nullptr)
            curl_easy_reset (handle);
    }
    ~Easy() { curl_slist_free_all (headers); }
    CURL* handle;
    curl_slist* headers = nullptr;
};

struct Sink
{
    juce::OutputStream& out;
    juce::int64 mostBytes, written = 0;
    // Tells an answer that is too long from a failed write; curl reports both as the same write
    // error.
    bool overflowed = false;
};

size_t readBody (char* buffer, size_t size, size_t count, void* body)
{
    const auto read = static_cast<juce::InputStream*> (body)->read (buffer, (int) (size * count));
    // 0 tells curl that the body has ended, so a failed read must abort instead of passing for the
    // end.
    return read < 0 ? CURL_READFUNC_ABORT : (size_t) read;
}

size_t writeAnswer (char* data, size_t size, size_t count, void* sink)
{
    auto& to = *static_cast<Sink*> (sink);
    const auto bytes = size * count;
    // Counted before writing, so a chunk that crosses the limit is not written at all. With a
    // limit of 100, chunks of 60 and 40 pass and one more byte ends the transfer.
    to.written += (juce::int64) bytes;
    to.overflowed = to.written > to.mostBytes;
    if (to.overflowed || ! to.out.write (data, bytes))
        return 0;   // curl ends the transfer as failed
    return bytes;
}

int stopWhenAsked (void* exchange, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& stop = static_cast<const Exchange*> (exchange)->shouldStop;
    // An empty callback means keep going. A non-zero return makes curl abort, which statusOf()
    // turns into 0.
    return stop && stop() ? 1 : 0;
}

// The options both transfers share; false when the address may not be asked.
bool prepare (Easy& easy, const Exchange& exchange)
{
    if (easy.handle == nullptr || ! isSecureWebAddress (exchange.url))
        return false;
    auto* h = easy.handle;
    curl_easy_setopt (h, CURLOPT_URL, exchange.url.toRawUTF8());
    // Keeps curl from using signals for its time-outs, which does not work well with several
    // threads.
    curl_easy_setopt (h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (h, CURLOPT_CONNECTTIMEOUT_MS, (long) exchange.timeoutMs);
    // A transfer that moves nothing for the whole time-out is given up.
    curl_easy_setopt (h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // curl takes whole seconds here: 15000 ms gives 15. Under 1000 ms the division gives 0, which
    // would switch the stall check off, hence the minimum of 1.
    curl_easy_setopt (h, CURLOPT_LOW_SPEED_TIME, (long) juce::jmax (1, exchange.timeoutMs / 1000));
    // Progress calls are off by default; without this stopWhenAsked() would not be called.
    curl_easy_setopt (h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (h, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
    curl_easy_setopt (h, CURLOPT_XFERINFODATA, &exchange);
    // No "Expect: 100-continue" round trip before each upload's bytes.
    easy.headers = curl_slist_append (easy.headers, "Expect:");
    for (const auto& line : juce::StringArray::fromLines (exchange.headers))
        if (line.isNotEmpty())
            easy.headers = curl_slist_append (easy.headers, line.toRawUTF8());
    // curl does not copy the list, so it is freed by ~Easy(), after the transfer.
    curl_easy_setopt (h, CURLOPT_HTTPHEADER, easy.headers);
    return true;
}

int statusOf (Easy& easy, CURLcode result)
{
    long status = 0;
    // The result is checked first, because a transfer cut short may already have a response code
    // of 200.
    if (result != CURLE_OK || curl_easy_getinfo (easy.handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return 0;
    return (int) status;
}
} // namespace

int put (const Exchange& exchange, juce::InputStream& body, juce::int64 size)
{
    Easy easy;
    if (! prepare (easy, exchange))
        return 0;
    curl_easy_setopt (easy.handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt (easy.handle, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt (easy.handle, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt (easy.handle, CURLOPT_READDATA, &body);
    curl_easy_setopt (easy.handle, CURLOPT_INFILESIZE_LARGE, (curl_off_t) size);
    // The answer to an upload is not needed, only its status.
    juce::MemoryOutputStream ignored;
    Sink sink { ignored, 1 << 16 };
    curl_easy_setopt (easy.handle, CURLOPT_WRITEFUNCTION, writeAnswer);
    curl_easy_setopt (easy.handle, CURLOPT_WRITEDATA, &sink);
    return statusOf (easy, curl_easy_perform (easy.handle));
}

juce::MemoryBlock exchange (const Exchange& exchange, const juce::String& method, const juce::MemoryBlock& body,
                            juce::int64 mostBytes, int& status)
{
    status = 0;
    Easy easy;
    if (! prepare (easy, exchange))
        return {};
    if (method == "GET")
        curl_easy_setopt (easy.handle, CURLOPT_HTTPGET, 1L);
    else
        curl_easy_setopt (easy.handle, CURLOPT_CUSTOMREQUEST, method.toRawUTF8());
    if (! body.isEmpty())
    {
        // The size is given explicitly, so a zero byte does not end the body. curl does not copy
        // the data; the caller's block outlives the transfer.
        curl_easy_setopt (easy.handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.getSize());
        curl_easy_setopt (easy.handle, CURLOPT_POSTFIELDS, body.getData());
    }
    juce::MemoryBlock answer;
    juce::MemoryOutputStream out (answer, false);
    Sink sink { out, mostBytes };
    curl_easy_setopt (easy.handle, CURLOPT_WRITEFUNCTION, writeAnswer);
    curl_easy_setopt (easy.handle, CURLOPT_WRITEDATA, &sink);
    const auto result = curl_easy_perform (easy.handle);
    // statusOf() would give 0 here, as curl saw a write error, so the code is asked for directly.
    // A 200 answer over the limit thus gives status 200 and an empty block.
    if (sink.overflowed)
    {
        long answered = 0;
        curl_easy_getinfo (easy.handle, CURLINFO_RESPONSE_CODE, &answered);
        status = (int) answered;
        return {};
    }
    status = statusOf (easy, result);
    out.flush();
    return status == 0 ? juce::MemoryBlock() : answer;
}

int get (const Exchange& exchange, juce::OutputStream& out, juce::int64 mostBytes)
{
    Easy easy;
    if (! prepare (easy, exchange))
        return 0;
    Sink sink { out, mostBytes };
    curl_easy_setopt (easy.handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt (easy.handle, CURLOPT_WRITEFUNCTION, writeAnswer);
    curl_easy_setopt (easy.handle, CURLOPT_WRITEDATA, &sink);
    // out is not flushed here; the caller does that before it looks at what arrived.
    return statusOf (easy, curl_easy_perform (easy.handle));
}

} // namespace ln::streamed
