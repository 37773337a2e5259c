/*
 * Moves finished take files from a folder to the web service, one per scan. A scan on the message
 * thread picks a file and hands it to the pool; the blocking upload runs there and its result is
 * posted back to the message thread. That result either settles the file, which deletes it, or
 * sets the time of the next try. The busy flag and the retry time are touched on the message
 * thread alone, so they need no lock.
 */
#include "takes/BoothTakeSender.h"

#include "account/WebRequest.h"
#include "common/StrictJson.h"
#include "common/WebAddress.h"

#include <juce_events/juce_events.h>

namespace ln
{
namespace
{
constexpr int requestTimeoutMs = 15000;
constexpr int bytesTimeoutMs = 120000;
const juce::String jsonType { "Content-Type: application/json" };
const juce::String bytesType { "Content-Type: application/octet-stream" };

juce::var takeJson (const juce::String& code, const juce::String& name)
{
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the raw object at once, so the object is freed with its
    // last var.
    const juce::var json (object);
    object->setProperty ("code", code);
    object->setProperty ("name", name);
    return json;
}

juce::var postJson (const juce::String& url, const juce::var& body, int& status)
{
    return webRequestJson ("POST", url, jsonText (body, true), jsonType, requestTimeoutMs, status);
}

bool isSuccess (int status) { return status >= 200 && status <= 299; }

// The service has the file, or will never take it.
bool isSettled (int result) { return result == 200 || result == 404 || result == 507; }

// A take's bundle and each of its audio parts share "code-take-N-key".
juce::String takeOf (const juce::File& file)
{
    const auto stem = file.getFileNameWithoutExtension();
    // "AB12-take-3-ff-2.flac" loses its part number and gives "AB12-take-3-ff", the same as
    // "AB12-take-3-ff.lnt".
    return file.hasFileExtension ("flac") ? stem.upToLastOccurrenceOf ("-", false, false) : stem;
}
} // namespace

const juce::String BoothTakeSender::closedNotice { juce::CharPointer_UTF8 (
    "That cloud session has closed, so a take didn't reach the producer. It's saved in Music \xe2\x80\xba Lumenook \xe2\x80\xba My Takes.") };

int uploadBoothTake (const juce::File& file, const juce::String& webBase)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return 0;

    const auto fileName = file.getFileName();
    // "AB12-take-3-ff-2.flac" splits into code "AB12" and name "take-3-ff-2.flac", so a code must
    // not contain a "-".
    const auto code = fileName.upToFirstOccurrenceOf ("-", false, false);
    const auto name = fileName.fromFirstOccurrenceOf ("-", false, false);

    auto announcement = takeJson (code, name);
    // Size and body come from the same block in memory, so they agree even if the file changes
    // meanwhile.
    announcement.getDynamicObject()->setProperty ("size", (juce::int64) bytes.getSize());
    int status = 0;
    const auto offer = postJson (webBase + "/api/booth/take", announcement, status);
    if (status != 200)
        return status;

    // A take goes only under TLS, or to this machine; any other address is refused like a failed upload.
    const auto target = offer["url"].toString();
    if (! isSecureWebAddress (target))
        return 0;

    int bytesStatus = 0;
    webRequest ("PUT", target, bytes, bytesType, bytesTimeoutMs, bytesStatus);
    // The storage address's own status is not passed on: a 404 from there would read as a closed
    // session and delete the take.
    if (! isSuccess (bytesStatus))
        return 0;

    // Overwrites the 200 of the announcement. Unless this answer settles the file, the next try
    // starts over from the announcement.
    postJson (webBase + "/api/booth/take/done", takeJson (code, name), status);
    return status;
}

int64_t BoothTakeSender::systemClock() { return (int64_t) juce::Time::getMillisecondCounterHiRes(); }

BoothTakeSender::BoothTakeSender (juce::File toSendFolder, juce::ThreadPool& uploads, Clock now)
    : folder (std::move (toSendFolder)), pool (uploads), clock (std::move (now))
{
}

// Posted results hold their own share of this flag, so they can still read it once the sender is
// gone, and then leave the sender alone.
BoothTakeSender::~BoothTakeSender() { *alive = false; }

void BoothTakeSender::sendBoothTakes (const juce::String& webBase)
{
    if (busy || clock() < nextUploadMs)
        return;

    // Scanning afresh each time finds takes written since, and those of earlier runs.
    waiting = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.lnt;*.flac");
    if (waiting.isEmpty())
        return;

    busy = true;
    // The job carries "this" but doesn't use it on the pool thread; the posted call does, after
    // checking the flag.
    pool.addJob ([this, file = waiting.getFirst(), webBase, alive = alive] {
        const auto result = uploadBoothTake (file, webBase);
        juce::MessageManager::callAsync ([this, file, result, alive] {
            if (*alive)
                uploadFinished (file, result);
        });
    });
}

void BoothTakeSender::uploadFinished (const juce::File& file, int result)
{
    busy = false;
    if (! isSettled (result))
    {
        // A failure at 100000 ms holds the next upload back until 130000 ms. The file stays in the
        // list, so it still counts as waiting.
        nextUploadMs = clock() + retryDelayMs;
        return;
    }

    file.deleteFile();
    waiting.removeFirstMatchingValue (file);
    nextUploadMs = 0;
    if (result != 200 && showNotice)
        showNotice (closedNotice);
}

int BoothTakeSender::takesWaiting() const
{
    juce::StringArray takes;
    for (const auto& file : waiting)
        takes.addIfNotAlreadyThere (takeOf (file));
    return takes.size();
}

} // namespace ln
