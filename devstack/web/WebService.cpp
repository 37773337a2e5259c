/*
 * Answers requests by looking them up in a table of methods, path patterns and access levels, then
 * calling the member function listed there. The state is in memory: booths and invites loaded from
 * web.json, accounts, cloud files and take uploads, which handlers change as requests come in. A
 * take goes through three requests that must come in order: an offer that returns an address, a
 * PUT of the bytes to it, and a final question whether they arrived. Nothing here locks, so
 * requests have to be answered one at a time.
 */
#include "devstack/web/WebService.h"

#include "devstack/web/JsonAnswers.h"

#include <algorithm>

namespace devstack::web
{

namespace
{
using namespace answers;

// A name that stays one file inside its session's uploads folder.
bool isFileName (const juce::String& name)
{
    // The name becomes the last part of a path in receiveTake, so separators and the two directory
    // names are refused when the upload is offered.
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\");
}
} // namespace

// bearer routes answer 401 without an accepted token; open ones run for every caller.
enum class Access { open, bearer };

// One row of the table. The handler is a pointer to a member function, so answer calls it on this
// service.
struct WebService::Route
{
    const char* method;
    const char* pattern;
    Access access;
    Response (WebService::*handler) (const Request&);
};

// Patterns: "{}" captures one path piece, "{*}" the rest (see matchPath).
const WebService::Route WebService::routes[] = {
    { "GET",    "/api/booth",         Access::open,   &WebService::booth },
    { "GET",    "/beats/{*}",         Access::open,   &WebService::beatFile },
    { "GET",    "/api/invites",       Access::bearer, &WebService::listInvites },
    { "DELETE", "/api/invites/{}",    Access::bearer, &WebService::answerInvite },
    { "DELETE", "/api/producers/{}",  Access::bearer, &WebService::stopInvites },
    { "POST",   "/api/booth/take",      Access::open, &WebService::offerTakeUpload },
    { "PUT",    "/uploads/{}",          Access::open, &WebService::receiveTake },
    { "POST",   "/api/booth/take/done", Access::open, &WebService::takeDone },
    { "POST",   "/api/device/start",    Access::open,   &WebService::startDeviceSignIn },
    { "POST",   "/api/device/poll",     Access::open,   &WebService::pollDeviceSignIn },
    { "GET",    "/device",              Access::open,   &WebService::deviceConfirmationPage },
    { "POST",   "/device/confirm",      Access::open,   &WebService::confirmDevice },
    { "GET",    "/api/me",              Access::bearer, &WebService::me },
    { "POST",   "/api/signout",         Access::bearer, &WebService::signOut },
    { "POST",   "/test/answer",         Access::open,   &WebService::cannedAnswer },
    { "POST",   "/test/revoke",         Access::open,   &WebService::revokeTokens },
    { "GET",    "/api/cloud/takes",     Access::bearer, &WebService::cloudTakes },
    { "GET",    "/api/cloud/files",     Access::bearer, &WebService::cloudFiles },
    { "DELETE", "/api/cloud/files",     Access::bearer, &WebService::deleteCloudFile },
    { "POST",   "/api/cloud/upload",    Access::bearer, &WebService::offerCloudUpload },
    { "POST",   "/api/cloud/done",      Access::bearer, &WebService::cloudUploadDone },
    { "GET",    "/api/cloud/download",  Access::bearer, &WebService::offerCloudDownload },
    { "POST",   "/test/cut",            Access::open,   &WebService::cutDownloads },
    { "GET",    "/test/cut/{}",         Access::open,   &WebService::cutDownload },
    { "POST",   "/test/cloud/move",     Access::open,   &WebService::moveCloudTake },
    { "POST",   "/test/cloud/delete",   Access::open,   &WebService::deleteElsewhere },
};

// Members are initialised in the order the class declares them, so data has to be declared before
// accounts and cloud, which are built from it.
WebService::WebService (WebData dataToServe, std::string ownAddress)
    : data (std::move (dataToServe)), address (std::move (ownAddress)), accounts (data.account), cloud (data.store)
{
}

Response WebService::answer (Request request)
{
    // Comes before routing and the token check, so a canned answer can replace any path's reply,
    // even that of a path without a route.
    if (auto answer = canned.take (request.path))
        return *answer;

    bool pathKnown = false;
    // Several rows may share a path and differ in method, so a wrong method only moves on to the
    // next row. DELETE "/api/cloud/files" passes the GET row first and then finds its own.
    for (const auto& route : routes)
    {
        // Also fills request.captures, which the handler of this row reads; each attempt clears
        // what the previous one left.
        if (! matchPath (route.pattern, request.path, request.captures))
            continue;
        pathKnown = true;
        if (request.method != route.method)
            continue;
        // Checked only once path and method fit, so an unknown path gives 404 and a wrong method
        // 405 even without a token.
        if (route.access == Access::bearer && ! hasToken (request))
            return error (401, "sign in first");
        return (this->*route.handler) (request);
    }
    return pathKnown ? error (405, "method not allowed") : error (404, "not found");
}

// Empty unless the header is "Bearer " and a token.
std::string WebService::bearerToken (const Request& request) const
{
    const std::string scheme = "Bearer ";
    // rfind with position 0 looks only at the start of the text, which makes it a "starts with"
    // test.
    return request.authorization.rfind (scheme, 0) == 0 ? request.authorization.substr (scheme.size()) : std::string();
}

bool WebService::hasToken (const Request& request) const
{
    const auto token = bearerToken (request);
    if (token.empty())
        return false;
    // A token is accepted in two ways: its hash equals the one in web.json, or accounts knows it.
    // Without a configured hash only the second way remains.
    return (! data.tokenSha256.empty() && sha256Hex (token) == data.tokenSha256) || accounts.knows (token);
}

// Any code without a stored beat belongs to a live session, which the relay serves.
Response WebService::booth (const Request& request)
{
    const auto code = request.query.find ("code");
    // A missing code parameter is treated like an unknown code, so both end in the same 404.
    const auto found = code == request.query.end() ? data.booths.end() : data.booths.find (code->second);
    if (found == data.booths.end())
        return error (404, "no stored beat for this code");

    const auto& booth = found->second;
    // The file's text goes out unparsed as the whole answer, so a test can send content that the
    // code below would never build.
    if (! booth.answer.empty())
        return { 200, "application/json", data.beats.getChildFile (booth.answer).loadFileAsString().toStdString() };
    return json (200, { { "url", juce::String (address + "/beats/" + percentEncodedPath (booth.beat)) },
                        { "kind", booth.kind },
                        { "bpm", booth.bpm },
                        { "numerator", booth.numerator },
                        { "denominator", booth.denominator },
                        { "producer", booth.producer },
                        { "project", booth.project },
                        { "song", booth.song },
                        { "name", booth.name } });
}

Response WebService::beatFile (const Request& request)
{
    const auto& name = request.captures.front();
    const auto file = data.beats.getChildFile (juce::String::fromUTF8 (name.data(), (int) name.size()));
    // The capture is already decoded: "/beats/%2e%2e/web.json" arrives as "../web.json", which
    // resolves outside the folder and gets 403. The NUL test looks at the raw bytes, because a
    // JUCE string ends at the first NUL and would name a different file.
    if (name.find ('\0') != std::string::npos || ! file.isAChildOf (data.beats))
        return error (403, "outside the beats folder");
    if (! file.existsAsFile())
        return error (404, "no such beat");

    // The string gets its full size first, because read writes straight into its storage.
    std::string bytes (static_cast<std::size_t> (file.getSize()), '\0');
    juce::FileInputStream (file).read (bytes.data(), (int) bytes.size());
    return { 200, "application/octet-stream", std::move (bytes) };
}

Response WebService::listInvites (const Request&)
{
    juce::Array<juce::var> list;
    for (const auto& invite : data.invites)
        list.add (object ({ { "id", invite.id }, { "producer", invite.producer }, { "code", invite.code } }));
    return json (200, { { "invites", list } });
}

std::vector<Invite>::iterator WebService::findInvite (const std::string& id)
{
    // Compares as text, so no conversion can fail: "07" or "7x" simply does not match invite 7.
    return std::find_if (data.invites.begin(), data.invites.end(),
                         [&] (const Invite& invite) { return std::to_string (invite.id) == id; });
}

Response WebService::answerInvite (const Request& request)
{
    const auto invite = findInvite (request.captures.front());
    if (invite == data.invites.end())
        return error (404, "no such invite");
    // The invite is gone from memory only; web.json is not rewritten, so loading it again brings
    // the invite back.
    data.invites.erase (invite);
    return ok();
}

// Stops every invite from the producer who sent this one.
Response WebService::stopInvites (const Request& request)
{
    const auto invite = findInvite (request.captures.front());
    if (invite == data.invites.end())
        return error (404, "no such invite");
    // A copy, because remove_if moves elements within the vector and would change the invite being
    // compared against.
    const auto producer = invite->producer;
    data.invites.erase (std::remove_if (data.invites.begin(), data.invites.end(),
                                        [&] (const Invite& other) { return other.producer == producer; }),
                        data.invites.end());
    return ok();
}

// Hands out a one-time address for the take's bytes. A booth answers as web.json tells it to,
// so tests can ask for each outcome the artist's program must handle.
Response WebService::offerTakeUpload (const Request& request)
{
    const auto body = bodyJson (request);
    const auto found = data.booths.find (body["code"].toString());
    if (found == data.booths.end())
        return error (404, "no cloud session for this code");

    auto& booth = found->second;
    // Tested before closed and full, so the failures come first. With failFirst at 2, two
    // announcements get 500 and the third goes on to the checks below.
    if (booth.failFirst > 0)
    {
        --booth.failFirst;
        return error (500, "failing as web.json asks");
    }
    if (booth.closed)
        return error (404, "this cloud session has closed");
    if (booth.full)
        return error (507, "no room for more takes");

    const auto name = body["name"].toString();
    if (! isFileName (name))
        return error (400, "name must be a file name");

    // The number advances only for accepted offers, and each gets its own address, even when the
    // same name is offered twice.
    const auto id = std::to_string (++uploadsOffered);
    // The announced size is kept so receiveTake can compare it with the bytes that arrive. A
    // missing size reads as 0.
    offeredUploads[id] = { found->first, name, static_cast<juce::int64> (body["size"]) };
    return json (200, { { "url", juce::String (address + "/uploads/" + id) } });
}

Response WebService::receiveTake (const Request& request)
{
    const auto offered = offeredUploads.find (request.captures.front());
    if (offered == offeredUploads.end())
        return error (404, "no upload was offered at this address");

    const auto upload = offered->second;
    // A wrong size leaves the offer standing, so the client can send the bytes to the same address
    // again.
    if ((juce::int64) request.body.size() != upload.size)
        return error (400, "the bytes differ in size from the announced file");

    const auto file = data.uploads.getChildFile (upload.code).getChildFile (upload.name);
    // The session's folder is made on its first take; one that already exists counts as success.
    // An existing take of the same name is replaced.
    if (! file.getParentDirectory().createDirectory().wasOk() || ! file.replaceWithData (request.body.data(), request.body.size()))
        return error (500, "could not store the take");

    // Erased only after the file is stored, which makes the address work once: a second PUT gets
    // 404, while a failed write may be repeated.
    offeredUploads.erase (offered);
    receivedTakes.insert ({ upload.code, upload.name });
    return ok();
}

// 409 rather than 404 for a take never received: 404 would tell the artist the session closed.
Response WebService::takeDone (const Request& request)
{
    const auto body = bodyJson (request);
    // The entry is looked up but not removed, so asking again after a lost reply gets the same
    // answer.
    if (receivedTakes.count ({ body["code"].toString(), body["name"].toString() }) == 0)
        return error (409, "no take received under this name");
    return ok();
}

} // namespace devstack::web
