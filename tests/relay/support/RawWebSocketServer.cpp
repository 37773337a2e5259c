/*
 * Plays the server side of one WebSocket connection by hand, so that a test can see the frames as
 * they cross the wire. It has no thread: acceptAndUpgrade must succeed first, and each call then
 * blocks the test until data comes or the time limit passes. Nothing is answered unless the test
 * does so.
 */
#include "tests/relay/support/RawWebSocketServer.h"

#include <openssl/sha.h>

namespace ln::test
{
namespace
{
constexpr int timeLimitMs = 10000;
constexpr std::uint64_t largestFrame = 1 << 20;

// Expects the field to be present in exactly this spelling.
std::string keyIn (const std::string& request)
{
    const std::string field = "Sec-WebSocket-Key: ";
    const auto start = request.find (field) + field.size();
    return request.substr (start, request.find ("\r\n", start) - start);
}

// RFC 6455 has the server join the client's key to this fixed text and return the Base64 of its
// SHA-1; a client refuses any other answer.
std::string acceptFor (const std::string& key)
{
    const auto keyed = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1 (reinterpret_cast<const unsigned char*> (keyed.data()), keyed.size(), digest);
    return juce::Base64::toBase64 (digest, sizeof (digest)).toStdString();
}
} // namespace

// Port 0 lets the system pick a free port, which url() reads back.
RawWebSocketServer::RawWebSocketServer() { listener.createListener (0, "127.0.0.1"); }

juce::String RawWebSocketServer::url() const { return "ws://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/"; }

bool RawWebSocketServer::acceptAndUpgrade()
{
    if (listener.waitUntilReady (true, timeLimitMs) != 1)
        return false;
    peer.reset (listener.waitForNextConnection());
    if (peer == nullptr)
        return false;

    std::string request;
    // Read byte by byte so that a frame sent right behind the request stays in the socket for
    // readFrame.
    while (request.find ("\r\n\r\n") == std::string::npos)
    {
        const auto byte = readBytes (1);
        if (byte.empty())
            return false;
        request += byte;
    }
    const auto response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: " + acceptFor (keyIn (request)) + "\r\n\r\n";
    return peer->write (response.data(), (int) response.size()) == (int) response.size();
}

std::optional<WireFrame> RawWebSocketServer::readFrame()
{
    const auto head = readBytes (2);
    if (head.size() != 2)
        return std::nullopt;

    WireFrame frame;
    frame.fin = (head[0] & 0x80) != 0;
    frame.opcode = head[0] & 0x0f;
    frame.masked = (head[1] & 0x80) != 0;
    frame.length = head[1] & 0x7f;
    // 126 means that a 2-byte length follows, 127 an 8-byte one, highest byte first. For 98304 the
    // last three bytes are 01 80 00.
    if (frame.length >= 126)
    {
        const auto extended = readBytes (frame.length == 126 ? 2 : 8);
        frame.length = 0;
        for (auto byte : extended)
            frame.length = (frame.length << 8) | (std::uint8_t) byte;
    }
    // Tested before the payload is read, because readBytes allocates the full count at once.
    if (frame.length > largestFrame)
        return std::nullopt;

    // A mask of zeros leaves an unmasked payload unchanged by the XOR below.
    const auto mask = frame.masked ? readBytes (4) : std::string (4, '\0');
    frame.payload = readBytes ((std::size_t) frame.length);
    if (mask.size() != 4 || frame.payload.size() != frame.length)
        return std::nullopt;
    for (std::size_t i = 0; i < frame.payload.size(); ++i)
        frame.payload[i] ^= mask[i % 4];
    return frame;
}

// A final, unmasked text frame, as a server sends them.
bool RawWebSocketServer::sendText (const std::string& text)
{
    // From 126 on, the length would no longer fit in the second byte.
    if (peer == nullptr || text.size() >= 126)
        return false;
    const auto frame = std::string { '\x81', (char) text.size() } + text;
    return peer->write (frame.data(), (int) frame.size()) == (int) frame.size();
}

// Up to count bytes; fewer when the client goes quiet or away.
std::string RawWebSocketServer::readBytes (std::size_t count)
{
    std::string bytes (count, '\0');
    std::size_t got = 0;
    // The time limit applies to each wait, not to the whole read.
    while (got < count && peer->waitUntilReady (true, timeLimitMs) == 1)
    {
        const auto n = peer->read (bytes.data() + got, (int) (count - got), false);
        if (n <= 0)
            break;
        got += (std::size_t) n;
    }
    bytes.resize (got);
    return bytes;
}

} // namespace ln::test
