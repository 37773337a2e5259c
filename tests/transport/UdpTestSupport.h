#pragma once

// Packets laid out by hand from the layout tables, a clock the test moves, and a socket on
// 127.0.0.1 that plays the relay or the producer's computer.

#include "tests/support/HandWrittenBytes.h"
#include "tests/support/MessageLoop.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace lntest
{
inline Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

inline juce::MemoryBlock blockOf (const Bytes& bytes) { return juce::MemoryBlock (bytes.data(), bytes.size()); }

inline Bytes text (const std::string& s) { return Bytes (s.begin(), s.end()); }

const Bytes magic { 'L', 'N', 'U', '1' };
const Bytes relayId { 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88 };
const Bytes directKey { 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18 };

inline Bytes header (uint8_t type, const Bytes& identity) { return magic + Bytes { type } + identity; }

// Type 3: stream, seq, oldest, index, count, payload.
inline Bytes beatPacket (uint32_t seq, uint32_t oldest, uint16_t index, uint16_t count, const Bytes& payload,
                         int32_t stream = 7, const Bytes& identity = relayId)
{
    return header (3, identity) + le (stream) + le (seq) + le (oldest) + le (index) + le (count) + payload;
}

inline Bytes timedPacket (uint8_t type, const Bytes& identity, double ms) { return header (type, identity) + le (ms); }

// Milliseconds that move only when the test says.
struct TestClock
{
    std::shared_ptr<std::atomic<double>> ms = std::make_shared<std::atomic<double>> (100000.0);

    std::function<double()> function() const
    {
        return [at = ms] { return at->load(); };
    }
    void set (double value) { *ms = value; }
    void advance (double by) { *ms = *ms + by; }
    double now() const { return *ms; }
};

struct Datagram
{
    Bytes bytes;
    int port = 0;
    uint8_t type() const { return bytes.size() > 4 ? bytes[4] : 0; }
};

class TestPeer
{
public:
    TestPeer() { socket.bindToPort (0, "127.0.0.1"); }

    int port() const { return socket.getBoundPort(); }

    void send (int toPort, const Bytes& bytes)
    {
        socket.write ("127.0.0.1", toPort, bytes.data(), static_cast<int> (bytes.size()));
    }

    std::optional<Datagram> receive (int timeoutMs = 10000)
    {
        if (socket.waitUntilReady (true, timeoutMs) != 1)
            return std::nullopt;
        uint8_t buffer[2048];
        juce::String ip;
        Datagram d;
        const int n = socket.read (buffer, sizeof (buffer), false, ip, d.port);
        if (n < 0)
            return std::nullopt;
        d.bytes.assign (buffer, buffer + n);
        return d;
    }

    // The next datagram of that type, passing over others (hellos and pings come all the time).
    std::optional<Datagram> receiveType (uint8_t type, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        for (double left = timeoutMs; left > 0; left = end - juce::Time::getMillisecondCounterHiRes())
            if (auto d = receive (static_cast<int> (left)); d && d->type() == type)
                return d;
        return std::nullopt;
    }

    // Drops what has arrived so far.
    void drain()
    {
        while (receive (0))
        {
        }
    }

private:
    juce::DatagramSocket socket { false };
};

} // namespace lntest
