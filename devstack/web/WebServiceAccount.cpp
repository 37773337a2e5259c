// The account side of the web service: device sign-in with its confirmation page, the account's
// details, sign-out, and the controls tests use to make any endpoint fail.

#include "devstack/web/JsonAnswers.h"
#include "devstack/web/WebService.h"

namespace devstack::web
{
namespace
{
using namespace answers;

// Title and content go into the HTML as they are, so the caller has to escape whatever is not
// fixed text.
Response page (int status, const juce::String& title, const juce::String& content)
{
    const auto html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title + "</title>"
                      "<style>body{font-family:sans-serif;background:#f6f1e7;color:#2b2620;margin:48px}"
                      "main{max-width:460px}code{font-size:18px;letter-spacing:2px}"
                      "button{font-size:18px;padding:10px 28px;background:#2b2620;color:#f6f1e7;border:0;border-radius:6px}"
                      "</style></head><body><main><h1>" + title + "</h1>" + content + "</main></body></html>";
    return { status, "text/html; charset=utf-8", html.toStdString() };
}

std::string formValue (const Request& request, const std::string& key)
{
    // The form posts its fields URL-encoded, the same key=value shape as a query string, so the
    // query parser reads the body too. A missing field comes back as an empty string.
    const auto form = parseQuery (request.body);
    const auto found = form.find (key);
    return found == form.end() ? std::string() : found->second;
}

// Only the service's own readable codes are ever put into a page.
bool isReadableCode (const std::string& code)
{
    // The set holds no character with a meaning in HTML, so a code that passes can stand unescaped
    // in text and in an attribute. Only length and alphabet count: "BCDF-GHJK" passes, lower case
    // fails.
    return code.size() == 9 && juce::String (code).containsOnly ("BCDFGHJKLMNPQRSTVWXZ-");
}
} // namespace

Response WebService::startDeviceSignIn (const Request&)
{
    // Two codes belong to one sign-in: the device code is what the app polls with, the user code
    // travels only in the address for the browser.
    const auto started = accounts.start();
    const auto& config = accounts.config();
    return json (200, { { "device_code", juce::String (started.deviceCode) },
                        { "url", juce::String (address + "/device?user_code=" + started.userCode) },
                        { "expires_in", config.expiresInSeconds },
                        { "interval", config.intervalSeconds } });
}

Response WebService::pollDeviceSignIn (const Request& request)
{
    std::string token;
    // Every outcome answers 200, so the client has to read "status" to tell them apart. The token
    // is read only in the ok case.
    switch (accounts.poll (bodyJson (request)["device_code"].toString().toStdString(), token))
    {
        case Accounts::Poll::ok: return json (200, { { "status", "ok" }, { "token", juce::String (token) } });
        case Accounts::Poll::expired: return json (200, { { "status", "expired" } });
        case Accounts::Poll::pending: break;
    }
    return json (200, { { "status", "pending" } });
}

Response WebService::deviceConfirmationPage (const Request& request)
{
    const auto found = request.query.find ("user_code");
    const auto code = found == request.query.end() ? std::string() : found->second;
    // The shape test comes first, so a missing code, which is empty here, gets the 404 page
    // without a lookup.
    if (! isReadableCode (code) || ! accounts.isWaiting (code))
        return page (404, "This sign-in has ended", "<p>Start again from Lumenook Artist.</p>");

    // The ampersand must be replaced first; the other way round, the ampersand added for an
    // escaped "<" would itself be escaped again.
    const auto email = juce::String (accounts.config().email).replace ("&", "&amp;").replace ("<", "&lt;");
    // The hidden field carries the code into the POST; its name must match the one confirmDevice
    // asks formValue for.
    return page (200, "Sign in to Lumenook Artist",
                 "<p>Lumenook Artist asks to sign in as <b>" + email + "</b>. Confirm only if you just pressed "
                 "Sign in there.</p><p>Sign-in <code>" + juce::String (code) + "</code></p>"
                 "<form method=\"post\" action=\"/device/confirm\"><input type=\"hidden\" name=\"user_code\" value=\""
                 + juce::String (code) + "\"><button id=\"confirm\" type=\"submit\">Confirm</button></form>");
}

Response WebService::confirmDevice (const Request& request)
{
    if (! accounts.confirm (formValue (request, "user_code")))
        return page (404, "This sign-in has ended", "<p>Start again from Lumenook Artist.</p>");
    return page (200, "You're signed in", "<p id=\"done\">Go back to Lumenook Artist.</p>");
}

Response WebService::me (const Request&)
{
    const auto& config = accounts.config();
    // The same sum that offerCloudUpload holds against the quota, so the usage shown and the
    // refusals agree.
    const auto used = config.usedBytes + cloud.usedBytes();
    auto usage = object ({ { "quota_bytes", config.quotaBytes }, { "used_bytes", used } });
    // Without a plan the property is left out altogether, not sent as an empty string.
    if (config.plan.isNotEmpty())
        usage.getDynamicObject()->setProperty ("plan", config.plan);
    return json (200, { { "email", config.email }, { "cloud", usage } });
}

Response WebService::signOut (const Request& request)
{
    accounts.revoke (bearerToken (request));
    return ok();
}

// {"path": "/api/me", "status": 500, "body": "...", "silent": false, "times": 1}
Response WebService::cannedAnswer (const Request& request)
{
    const auto body = bodyJson (request);
    const auto path = body["path"].toString().toStdString();
    if (path.empty() || path[0] != '/')
        return error (400, "path must begin with /");

    // "body" is read as a string and sent unparsed under a JSON content type, so a test can also
    // return malformed JSON. Without a "status" the answer is 200.
    Response response { body.getProperty ("status", 200), "application/json", body["body"].toString().toStdString() };
    response.silent = body["silent"];
    canned.add (path, response, body.getProperty ("times", 1));
    return ok();
}

// Every token the sign-ins handed out stops working, as if revoked on the service.
Response WebService::revokeTokens (const Request&)
{
    accounts.revokeAll();
    return ok();
}

} // namespace devstack::web
