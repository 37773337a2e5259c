/*
 * Fills a data folder with two beats and a config, then starts the service on it. The order rests
 * on the members' declaration order: folder, beats, process. The beat bytes stay in the object, so
 * a test can compare them with what the service delivers.
 */
#include "tests/account/support/StandardWeb.h"

namespace ln::test
{

namespace
{
// Every byte value, zeros among them, behind the stored-beat magic.
juce::MemoryBlock binaryBeat (const char* magic, int size)
{
    // Sized once: growing byte by byte copies the whole block each time where realloc cannot grow
    // in place (AddressSanitizer's never does), which took a minute for 300 KB.
    juce::MemoryBlock bytes ((size_t) size);
    // Exactly four characters of magic are copied, so the size must be at least 4.
    bytes.copyFrom (magic, 0, 4);
    // The fixed seed gives the same bytes on every run.
    juce::Random random (17);
    for (size_t i = 4; i < bytes.getSize(); ++i)
        bytes[i] = static_cast<char> (random.nextInt (256));
    return bytes;
}

// Hands the bytes back, so one member initialiser both writes the file and keeps its content.
juce::MemoryBlock written (const WebDataFolder& data, const juce::String& name, juce::MemoryBlock bytes)
{
    data.addBeat (name, bytes);
    return bytes;
}

juce::var standardConfig()
{
    // Invite 9 carries a code that neither booth has, while 7 and 8 each point at one of them.
    return jsonObject ({
        { "token_sha256", juce::String (sha256Hex (testToken.toStdString())) },
        { "booths", juce::Array<juce::var> {
            jsonObject ({ { "code", "CLDB2345" }, { "beat", "night drive.lnm1" }, { "kind", "lnm1" }, { "bpm", 92.5 },
                      { "numerator", 7 }, { "denominator", 8 }, { "producer", producerMo },
                      { "project", "p-17" }, { "song", "Night Drive" }, { "name", "night" } }),
            jsonObject ({ { "code", "WAVE2345" }, { "beat", "loops/plain.wav" }, { "kind", "audio" }, { "bpm", 120 },
                      { "numerator", 4 }, { "denominator", 4 }, { "producer", "Ana" },
                      { "project", "" }, { "song", "" }, { "name", "plain loop" } }) } },
        { "invites", juce::Array<juce::var> {
            jsonObject ({ { "id", 7 }, { "producer", producerMo }, { "code", "CLDB2345" } }),
            jsonObject ({ { "id", 8 }, { "producer", "Ana" }, { "code", "WAVE2345" } }),
            jsonObject ({ { "id", 9 }, { "producer", producerMo }, { "code", "MOMO2345" } }) } },
    });
}

// Called for the process's constructor argument, which puts web.json in place before the service
// starts.
juce::File withConfig (const WebDataFolder& data)
{
    data.writeConfig (standardConfig());
    return data.folder;
}
} // namespace

StandardWeb::StandardWeb()
    : storedBeat (written (data, "night drive.lnm1", binaryBeat ("LNM1", 300000))),
      wavBeat (written (data, "loops/plain.wav", binaryBeat ("RIFF", 4410))),
      web (withConfig (data))
{
}

} // namespace ln::test
