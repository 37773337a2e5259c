/*
 * Keeps the books for uploaded files whose bytes travel through nginx and never through this
 * class. An upload is first recorded with offer, the client sends its bytes to an address from
 * signedAddress, and finish then compares the file on disk with the offered size before listing
 * it. Removal works only on listed names and remembers them as deleted until a later upload of the
 * same name is finished.
 */
#include "devstack/web/CloudStore.h"

#include "devstack/web/Http.h"

#include <openssl/evp.h>

namespace devstack::web
{

namespace
{
double nowSeconds() { return (double) juce::Time::currentTimeMillis() / 1000.0; }

// nginx's secure_link_md5 form: base64url of the MD5 digest, without padding.
std::string md5Base64Url (const std::string& text)
{
    // An MD5 digest has 16 bytes, which Base64 turns into 24 characters ending in "=="; 22 remain
    // once the padding is erased.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest (text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    auto encoded = juce::Base64::toBase64 (digest, length).toStdString();
    for (auto& c : encoded)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    encoded.erase (encoded.find_last_not_of ('=') + 1);
    return encoded;
}
} // namespace

bool isCloudFileName (const juce::String& name)
{
    // Both endings have five characters, so the length check below demands at least one character
    // before them: "a.flac" passes with six.
    const auto kind = name.endsWith (".flac") || name.endsWith (".json");
    return kind && name.length() > 5 && name.length() <= 200 && ! name.startsWith (".")
           && ! name.containsAnyOf ("/\\:") && juce::File::createLegalFileName (name) == name;
}

CloudStore::CloudStore (StoreConfig store) : config (std::move (store)) {}

juce::int64 CloudStore::usedBytes() const
{
    // Offers that were never finished are absent from the sum, since only finish adds a name to
    // the list.
    juce::int64 used = 0;
    for (const auto& [name, file] : stored)
        used += file.size;
    return used;
}

std::string CloudStore::signedAddress (const juce::String& name, const std::string& method) const
{
    // The signature covers the plain path, while the address carries the percent-encoded one. The
    // method is hashed too, so an address signed for one method carries a signature that differs
    // from another method's.
    const auto path = "/obj/" + name.toStdString();
    const auto expires = std::to_string ((juce::int64) nowSeconds() + config.expiresSeconds);
    const auto signature = md5Base64Url (expires + path + method + " " + config.secret);
    return config.url + percentEncodedPath (path) + "?sig=" + signature + "&exp=" + expires;
}

bool CloudStore::finish (const juce::String& name)
{
    const auto offered = offers.find (name);
    const auto file = fileFor (name);
    // A missing or partly written file leaves the offer in place, so finish can be asked again
    // once the rest has arrived.
    if (offered == offers.end() || ! file.existsAsFile() || file.getSize() != offered->second)
        return false;
    // The size is read from the offer before the offer is erased. After that a second finish for
    // the name returns false until it is offered anew.
    stored[name] = { offered->second, nowSeconds() };
    offers.erase (offered);
    deletedNames.erase (name);
    return true;
}

bool CloudStore::remove (const juce::String& name)
{
    if (stored.erase (name) == 0)
        return false;
    fileFor (name).deleteFile();
    deletedNames.insert (name);
    return true;
}

void CloudStore::touch (const juce::String& name)
{
    // The size is read from disk again because the changed file may have another length; names not
    // listed are ignored.
    if (auto found = stored.find (name); found != stored.end())
        found->second = { fileFor (name).getSize(), nowSeconds() };
}

bool CloudStore::takeCut (const juce::String& name)
{
    // After cutNext with 2, two calls return true and the third false. The entry stays at zero,
    // and later requests add to it.
    auto found = cuts.find (name);
    if (found == cuts.end() || found->second <= 0)
        return false;
    --found->second;
    return true;
}

} // namespace devstack::web
