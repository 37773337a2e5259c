/*
 * Answers the cloud calls by handing out addresses for the file bytes instead of carrying them
 * itself. An upload takes two calls: the offer checks name, size and quota and returns a signed
 * PUT address, then the client reports the upload done and the store accepts or refuses it.
 * Downloads get a signed GET address, unless a test has asked for a cut one. The handlers share
 * the CloudStore, so what the test controls change there shows up in the next listing or download.
 */
#include "devstack/web/JsonAnswers.h"
#include "devstack/web/WebService.h"

namespace devstack::web
{

namespace
{
using namespace answers;

juce::String nameIn (const Request& request)
{
    // A missing parameter turns into an empty name and goes through the caller's lookup like any
    // other.
    const auto found = request.query.find ("name");
    return found == request.query.end() ? juce::String() : juce::String::fromUTF8 (found->second.data(), (int) found->second.size());
}

// Cuts at the last dot only: "take-1.b.flac" gives "take-1.b".
juce::String stemOf (const juce::String& name) { return name.upToLastOccurrenceOf (".", false, false); }

// A file that is missing or does not parse gives a void value, not an error; reading a property of
// that gives void again.
juce::var fileBytesJson (const juce::File& file) { return juce::JSON::parse (file.loadFileAsString()); }
} // namespace

// The takes whose audio and description both arrived, described from their stored descriptions.
Response WebService::cloudTakes (const Request&)
{
    if (! cloud.configured())
        return error (503, "no store");
    juce::Array<juce::var> takes;
    for (const auto& [name, file] : cloud.files())
    {
        const auto stem = stemOf (name);
        // Only the .flac name of a pair gets past this line, so a take with both files is listed
        // once, and audio without its description is not listed.
        if (! name.endsWith (".flac") || cloud.files().count (stem + ".json") == 0)
            continue;
        const auto description = fileBytesJson (cloud.fileFor (stem + ".json"));
        takes.add (object ({ { "stem", stem },
                             { "song", description["song"] },
                             { "songName", description["songName"] },
                             { "source", description["source"] },
                             { "take", description["take"] },
                             { "startBar", description["startBar"] },
                             { "sampleRate", description["sampleRate"] },
                             { "lengthSamples", description["lengthSamples"] },
                             { "uploaded", file.uploaded } }));
    }
    return json (200, { { "takes", takes } });
}

// Lists single files without pairing them, so audio still waiting for its description appears here
// though cloudTakes leaves it out.
Response WebService::cloudFiles (const Request&)
{
    if (! cloud.configured())
        return error (503, "no store");
    juce::Array<juce::var> files, deleted;
    for (const auto& [name, file] : cloud.files())
        files.add (object ({ { "name", name }, { "uploaded", file.uploaded } }));
    for (const auto& name : cloud.deleted())
        deleted.add (name);
    return json (200, { { "files", files }, { "deleted", deleted } });
}

Response WebService::offerCloudUpload (const Request& request)
{
    const auto body = bodyJson (request);
    const auto name = body["name"].toString();
    const auto size = static_cast<juce::int64> (body["size"]);
    if (! cloud.configured())
        return error (503, "no store");
    // A negative size would lower the sum in the quota check below. A missing size reads as 0 and
    // passes.
    if (! isCloudFileName (name) || size < 0)
        return error (400, "name must be a take's file name");
    const auto& account = accounts.config();
    // Filling the quota exactly is allowed: with a quota of 1000, 900 configured and 60 stored, an
    // upload of 40 passes and one of 41 gets 507.
    if (account.usedBytes + cloud.usedBytes() + size > account.quotaBytes)
        return error (507, "the store is full");
    // The offer is recorded before the address goes out; cloudUploadDone later sends nothing but
    // the name.
    cloud.offer (name, size);
    return json (200, { { "url", juce::String (cloud.signedAddress (name, "PUT")) } });
}

Response WebService::cloudUploadDone (const Request& request)
{
    if (! cloud.finish (bodyJson (request)["name"].toString()))
        return error (409, "no whole upload under this name");
    return ok();
}

Response WebService::offerCloudDownload (const Request& request)
{
    const auto name = nameIn (request);
    if (cloud.files().count (name) == 0)
        return error (404, "no such file");
    // Asked only after the existence check, so a request for an unknown name never gets as far as
    // the cuts. The name becomes part of a path in the cut address and is therefore
    // percent-encoded.
    const auto url = cloud.takeCut (name) ? address + "/test/cut/" + percentEncodedPath (name.toStdString())
                                          : cloud.signedAddress (name, "GET");
    return json (200, { { "url", juce::String (url) } });
}

Response WebService::deleteCloudFile (const Request& request)
{
    return cloud.remove (nameIn (request)) ? ok() : error (404, "no such file");
}

// --- Test controls: what another computer or a failing network would do

// {"name": "take-1-bar1.flac", "times": 1}: the next downloads of the name stop half-way.
Response WebService::cutDownloads (const Request& request)
{
    const auto body = bodyJson (request);
    cloud.cutNext (body["name"].toString(), body.getProperty ("times", 1));
    return ok();
}

Response WebService::cutDownload (const Request& request)
{
    // Relies on the route capturing the name: front() must not be called on an empty list.
    const auto name = juce::String::fromUTF8 (request.captures.front().data(), (int) request.captures.front().size());
    if (cloud.files().count (name) == 0)
        return error (404, "no such file");
    juce::MemoryBlock bytes;
    cloud.fileFor (name).loadFileAsData (bytes);
    Response response { 200, "application/octet-stream", std::string ((const char*) bytes.getData(), bytes.getSize()) };
    // The body holds the whole file and cutAfter marks its half, rounded down: 1001 bytes give
    // 500.
    response.cutAfter = bytes.getSize() / 2;
    return response;
}

// {"stem": "take-1-bar1", "song": "...", "songName": "..."}: the take moved to another song elsewhere.
Response WebService::moveCloudTake (const Request& request)
{
    const auto body = bodyJson (request);
    const auto name = body["stem"].toString() + ".json";
    const auto file = cloud.fileFor (name);
    auto description = fileBytesJson (file);
    // The object test also protects the getDynamicObject calls below, which give null for a
    // description that did not parse.
    if (cloud.files().count (name) == 0 || ! description.isObject())
        return error (404, "no such take");
    description.getDynamicObject()->setProperty ("song", body["song"]);
    description.getDynamicObject()->setProperty ("songName", body["songName"]);
    // The rest of the description is written back as it was read, with up to 15 decimal places so
    // that fractions are not coarsely rounded. The store is touched only after the new text has
    // been written.
    file.replaceWithText (juce::JSON::toString (description, false, 15));
    cloud.touch (name);
    return ok();
}

// {"name": "take-1-bar1.flac"}: deleted from the store on another computer.
Response WebService::deleteElsewhere (const Request& request)
{
    // Does the same removal as deleteCloudFile, but takes the name from the JSON body instead of
    // the query.
    return cloud.remove (bodyJson (request)["name"].toString()) ? ok() : error (404, "no such file");
}

} // namespace devstack::web
