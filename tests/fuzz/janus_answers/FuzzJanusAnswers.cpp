// libFuzzer target: Janus's answers as the voice call's signalling reads them, and the SDP it
// takes the media sections' ids from.

#include "common/Utf8Text.h"
#include "voice/JanusMessages.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// Whatever an answer holds stays inside the bounds the reader promises.
void checkBounds (const ln::janus::Answer& answer)
{
    using namespace ln::janus;
    bool within = answer.publishers.size() <= mostPublishers && answer.streams.size() <= mostStreams
                  && (! answer.jsep.has_value() || answer.jsep->sdp.size() <= mostSdpBytes);
    for (const auto& publisher : answer.publishers)
        within = within && publisher.id > 0 && publisher.display.size() <= mostNameBytes
                 && publisher.streams.size() <= mostStreams;
    if (! within)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The web socket hands over only text frames, which are well-formed UTF-8.
    const auto* text = reinterpret_cast<const char*> (data);
    if (size > (1 << 18) || ! ln::isWellFormedUtf8 (text, size))
        return 0;

    const auto message = juce::String::fromUTF8 (text, (int) size);
    if (const auto answer = ln::janus::parseAnswer (message))
    {
        checkBounds (*answer);
        if (answer->jsep.has_value())
            ln::janus::mediaIds (answer->jsep->sdp);
    }
    ln::janus::parseRoomAddress (message);
    return 0;
}
