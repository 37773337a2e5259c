/*
 * Reads web.json once into plain structures that the service then works on in memory. load checks
 * that the file exists and holds a JSON object, then hands each section to its own converter.
 * Below that level nothing is rejected: absent entries become empty, zero or a default, so a short
 * web.json is enough. sha256Hex gives the form in which tokens are compared with the stored hash.
 */
#include "devstack/web/WebData.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace devstack::web
{

namespace
{
Booth boothFrom (const juce::var& entry)
{
    // Reading an absent property gives a void var, which converts to "", 0 or false. Only the time
    // signature needs an explicit default, 4/4.
    Booth booth;
    booth.beat = entry["beat"].toString().toStdString();
    booth.answer = entry["answer"].toString().toStdString();
    booth.kind = entry["kind"].toString();
    booth.bpm = entry["bpm"];
    booth.numerator = entry.getProperty ("numerator", 4);
    booth.denominator = entry.getProperty ("denominator", 4);
    booth.producer = entry["producer"].toString();
    booth.project = entry["project"].toString();
    booth.song = entry["song"].toString();
    booth.name = entry["name"].toString();
    booth.closed = entry["closed"];
    booth.full = entry["full"];
    booth.failFirst = entry["fail_first"];
    return booth;
}

Invite inviteFrom (const juce::var& entry)
{
    return { static_cast<int> (entry["id"]), entry["producer"].toString(), entry["code"].toString() };
}

AccountConfig accountFrom (const juce::var& account, const juce::var& device)
{
    AccountConfig config;
    // The defaults come from the freshly made config, so they are kept in one place, the struct
    // itself. They also apply when the whole section is absent.
    config.email = account.getProperty ("email", config.email).toString();
    config.plan = account["plan"].toString();
    config.quotaBytes = account["quota_bytes"];
    config.usedBytes = account["used_bytes"];
    config.expiresInSeconds = device.getProperty ("expires_in", config.expiresInSeconds);
    config.intervalSeconds = device.getProperty ("interval", config.intervalSeconds);
    return config;
}

StoreConfig storeFrom (const juce::var& store)
{
    StoreConfig config;
    // Without a store section the url stays empty, and CloudStore::configured is then false.
    config.url = store["url"].toString().toStdString();
    config.folder = juce::File (store["folder"].toString());
    config.secret = store["secret"].toString().toStdString();
    config.expiresSeconds = store.getProperty ("expires", config.expiresSeconds);
    return config;
}

const juce::Array<juce::var>& listOf (const juce::var& value)
{
    // Static, so that a reference to it can be returned when the value is absent or no array; the
    // caller's loop then makes no pass.
    static const juce::Array<juce::var> none;
    return value.isArray() ? *value.getArray() : none;
}
} // namespace

WebData WebData::load (const juce::File& folder)
{
    const auto file = folder.getChildFile ("web.json");
    if (! file.existsAsFile())
        throw std::runtime_error ("no web.json in " + folder.getFullPathName().toStdString());

    juce::var json;
    const auto parsed = juce::JSON::parse (file.loadFileAsString(), json);
    // The second test catches valid JSON of another kind, such as "[]", for which the parser
    // reports no error.
    if (parsed.failed() || ! json.isObject())
        throw std::runtime_error ("web.json is not a JSON object: " + parsed.getErrorMessage().toStdString());

    WebData data;
    data.beats = folder.getChildFile ("beats");
    data.uploads = folder.getChildFile ("uploads");
    // Lowercased because sha256Hex produces lowercase digits and the two are compared as plain
    // text.
    data.tokenSha256 = json["token_sha256"].toString().toLowerCase().toStdString();
    data.account = accountFrom (json["account"], json["device"]);
    data.store = storeFrom (json["store"]);
    // When two booths share a code, the later entry replaces the earlier one.
    for (const auto& entry : listOf (json["booths"]))
        data.booths[entry["code"].toString()] = boothFrom (entry);
    for (const auto& entry : listOf (json["invites"]))
        data.invites.push_back (inviteFrom (entry));
    return data;
}

std::string sha256Hex (const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest (text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    // A group size of 0 leaves out the spaces between bytes, so the 32 bytes give 64 digits in a
    // row.
    return juce::String::toHexString (digest, (int) length, 0).toStdString();
}

} // namespace devstack::web
