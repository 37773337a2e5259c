// libFuzzer target: the relay's text messages as the relay client reads them.

#include "common/StrictJson.h"
#include "common/Utf8Text.h"
#include "relay/RelayMessages.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// A redirection's ticket must come back unchanged from the join request it goes into.
void checkTicketSurvivesTheJoinRequest (const ln::relay::Move& move)
{
    const auto request = ln::relay::joinRequestText ({ "artist", "ABCD2345", {}, {}, move.ticket, "token" });
    const auto parsed = ln::readJson (request);
    const auto expected = move.ticket.isNotEmpty() ? juce::var (move.ticket) : juce::var();
    if (parsed["ticket"] != expected || (move.ticket.isNotEmpty() && parsed.hasProperty ("token")))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The web socket hands over only text frames, which are well-formed UTF-8.
    const auto* text = reinterpret_cast<const char*> (data);
    if (size > 1 << 20 || ! ln::isWellFormedUtf8 (text, size))
        return 0;

    const auto message = ln::relay::readMessage (juce::String::fromUTF8 (text, (int) size));
    if (const auto* move = std::get_if<ln::relay::Move> (&message))
        checkTicketSurvivesTheJoinRequest (*move);
    return 0;
}
