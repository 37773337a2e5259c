// libFuzzer target: binary messages as each side reads them, the artist's dispatch of producer
// messages (RSTK included) and the producer's dispatch of artist messages (RSTP's inner included).

#include "relay/BinaryMessages.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
bool sameTracks (const ln::wire::TracksState& a, const ln::wire::TracksState& b)
{
    if (a.valid != b.valid || a.muteAllowed != b.muteAllowed || a.playing != b.playing
        || a.position != b.position || a.tracks.size() != b.tracks.size())
        return false;
    for (size_t i = 0; i < a.tracks.size(); ++i)
    {
        const auto &x = a.tracks[i], &y = b.tracks[i];
        if (x.id != y.id || x.name != y.name || x.colour != y.colour || x.muted != y.muted
            || x.second != y.second || x.level != y.level)
            return false;
    }
    return true;
}

// What the artist keeps of a track state must survive being written and read again unchanged:
// the producer's encoder and the artist's parser agree on the layout and on every limit.
void checkTracksRoundTrip (const ln::wire::TracksState& state)
{
    const auto written = ln::wire::tracks (state);
    const auto again = ln::wire::parseTracks (written.getData(), written.getSize());
    if (! again || ! sameTracks (state, *again))
        std::abort();
}

ln::wire::ProducerHandlers producerHandlers()
{
    ln::wire::ProducerHandlers h;
    h.onTracks = checkTracksRoundTrip;
    h.onAcknowledged = [] (int32_t take, int64_t position) { if (take < 1 || position < -1) std::abort(); };
    return h;
}

ln::wire::ArtistHandlers artistHandlers()
{
    ln::wire::ArtistHandlers h;
    // As the producer does: the inner message of an RSTP goes through the dispatch once more.
    h.onNumbered = [] (int32_t, int32_t, const void* inner, size_t innerSize)
    {
        const auto innerTag = ln::readTag (inner, innerSize);
        if (innerTag == ln::tag::RSTP)
            std::abort();
        ln::wire::dispatchArtistMessage (inner, innerSize, artistHandlers());
    };
    h.onTransport = [] (const ln::wire::TransportRequest& r) { if (! std::isfinite (r.startPpq)) std::abort(); };
    return h;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto producer = producerHandlers();
    static const auto artist = artistHandlers();
    ln::wire::isWelcome (data, size);
    ln::wire::dispatchProducerMessage (data, size, producer);
    ln::wire::dispatchArtistMessage (data, size, artist);
    return 0;
}
