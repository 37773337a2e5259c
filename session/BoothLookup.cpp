/*
 * Asks the web service about a session code and, if a stored beat is there, downloads and decodes
 * it on the calling thread. The outcome is carried by two fields of the answer, the look-up's
 * status and the beat pointer, and sessionStartFor turns them into the kind of session to start.
 */
#include "session/BoothLookup.h"

#include "account/WebRequest.h"
#include "common/StrictJson.h"
#include "common/WebAddress.h"

namespace ln
{
namespace
{
    constexpr int lookUpTimeoutMs = 10000;
    constexpr int downloadTimeoutMs = 120000;

    std::shared_ptr<const StoredBeat> decodeBeat (const juce::MemoryBlock& bytes, const BoothInfo& info, double deviceRate)
    {
        if (! info.isAudio())
            return StoredBeat::fromContainer (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize(), deviceRate);
        // The stream reads from bytes without copying them, so it must not be used after bytes is
        // gone.
        return StoredBeat::fromAudio (std::make_unique<juce::MemoryInputStream> (bytes, false), info.bpm,
                                      info.numerator, info.denominator, deviceRate);
    }
} // namespace

BoothInfo BoothInfo::fromJson (const juce::var& json)
{
    BoothInfo info;
    info.url = json["url"].toString();
    info.kind = json["kind"].toString();
    info.producer = json["producer"].toString();
    info.project = json["project"].toString();
    info.song = json["song"].toString();
    info.name = json["name"].toString();
    info.bpm = jsonDouble (json["bpm"]);
    info.numerator = jsonInt (json["numerator"]);
    info.denominator = jsonInt (json["denominator"]);
    return info;
}

BoothAnswer lookUpBooth (const juce::String& webBase, const juce::String& code, double deviceRate)
{
    BoothAnswer answer;
    const auto json = webRequestJson ("GET", webBase + "/api/booth?code=" + code, {}, {}, lookUpTimeoutMs, answer.status);
    if (answer.status != 200)
        return answer;

    answer.info = BoothInfo::fromJson (json);
    // The producer's beat comes only under TLS, or from this machine; any other address is a failed download.
    if (! isSecureWebAddress (answer.info.url))
        return answer;

    int downloadStatus = 0;
    const auto bytes = webRequest ("GET", answer.info.url, {}, {}, downloadTimeoutMs, downloadStatus);
    // Any other status leaves the beat null, which sessionStartFor reports as beatUnavailable.
    if (downloadStatus == 200)
        answer.beat = decodeBeat (bytes, answer.info, deviceRate);
    return answer;
}

SessionStart sessionStartFor (const BoothAnswer& answer)
{
    // Covers no answer (0) as well as 404, so a failed look-up still tries the live session.
    if (answer.status != 200)
        return SessionStart::live;
    return answer.beat != nullptr ? SessionStart::cloud : SessionStart::beatUnavailable;
}
} // namespace ln
