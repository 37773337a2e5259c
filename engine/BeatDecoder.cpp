/*
 * Routes a message by its tag: uncompressed and FLAC messages become one piece directly, while the
 * rest go through the Opus reader, whose stream object keeps its state between calls until reset.
 */
#include "engine/BeatDecoder.h"

namespace ln
{

bool BeatDecoder::decode (const uint8_t* data, size_t size, const PieceSink& sink)
{
    const auto tag = readTag (data, size);
    if (tag == tag::RSP2 || tag == tag::RSPF)
    {
        auto piece = tag == tag::RSP2 ? readUncompressedMessage (data, size) : readFlacMessage (data, size);
        if (piece && piece->take == 0)
            sink (std::move (*piece));
        return piece.has_value();
    }

    const auto message = readOpusBeatMessage (data, size);
    if (message)
        opus.decode (*message, sink);
    return message.has_value();
}

} // namespace ln
