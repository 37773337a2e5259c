// libFuzzer target: the web service's JSON answers as the program reads them (the booth look-up, invites,
// upload offers, the account's answers), through the one strict reader, and the booth answer's fields.
// Whatever the reader accepts must survive being written out and read back, as descriptions and
// request bodies are.

#include "common/StrictJson.h"
#include "session/BoothLookup.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto json = ln::readJson (data, size);
    const auto info = ln::BoothInfo::fromJson (json);
    if (info.isAudio() && info.kind != "audio")
        std::abort();

    if (json.isVoid())
        return 0;
    const auto written = ln::jsonText (json, false);
    const auto again = ln::readJson (written);
    if (again.isVoid() || ln::jsonText (again, false) != written)
        std::abort();
    return 0;
}
