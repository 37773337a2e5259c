/*
 * Runs the socket, the relay connection and the direct path. The thread loops in run(): a hello
 * and a ping when due, a round of reads, then the subclass's tick(). Each datagram goes through
 * received() to dispatch(), which tells relay packets by their sender and the others by the key
 * they carry, keeps hello replies, pings and pongs for the link itself and gives the rest to
 * handlePacket(). Whether a path is alive is worked out from the time of its last accepted packet,
 * held in atomics that other threads can read.
 */
#include "transport/UdpLink.h"

#include <arpa/inet.h>
#include <netdb.h>

namespace ln
{
namespace
{
// So far back that an age measured from it exceeds every limit here: nothing is alive yet, and
// hellos, pings and look-ups are due at once.
constexpr double never = -1e12;
constexpr double helloEveryMs = 500.0;
constexpr double relayAliveMs = 6000.0;
constexpr double directAliveMs = 3000.0;
constexpr double fastWindowMs = 10000.0;
constexpr int packetsPerRound = 64;
constexpr int firstReadWaitMs = 10;

// Samples from the future or of 10 s and more say nothing about the path, nor does an echoed time
// that is not a number, which would leave the smoothed time not a number for good.
void addRoundTrip (std::atomic<double>& smoothed, double sample)
{
    // Written as a negation because not-a-number fails both comparisons and so is turned away.
    if (! (sample >= 0.0 && sample < 10000.0))
        return;
    const double before = smoothed;
    // Zero stands for no sample yet, so the first one is taken whole. After that 100 ms followed
    // by a sample of 50 gives 80 + 10 = 90.
    smoothed = before <= 0.0 ? sample : 0.8 * before + 0.2 * sample;
}

bool isWritable (const udp::Endpoint& to)
{
    return to.host.isNotEmpty() && to.port > 0 && to.port < 65536;
}
} // namespace

double UdpLink::systemClock() { return juce::Time::getMillisecondCounterHiRes(); }

// The socket speaks IPv4 only, and a name's first address may be IPv6 on a dual-stack machine.
juce::String UdpLink::lookUpIpv4 (const juce::String& host)
{
    // Only a literal IPv4 address comes back from the conversion unchanged; it needs no look-up.
    if (host.isEmpty() || juce::IPAddress (host).toString() == host)
        return host;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* info = nullptr;
    if (getaddrinfo (host.toRawUTF8(), nullptr, &hints, &info) != 0 || info == nullptr)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    // The AF_INET hint limits the results to IPv4, which is what makes the cast to sockaddr_in
    // valid. The first result is used.
    inet_ntop (AF_INET, &reinterpret_cast<const sockaddr_in*> (info->ai_addr)->sin_addr, text, sizeof (text));
    freeaddrinfo (info);
    return text;
}

UdpLink::UdpLink (Clock c, Resolver r) : juce::Thread ("Lumenook UDP"), clock (std::move (c)), resolve (std::move (r)) {}

// A second stop() after the subclass's own finds no thread and no socket left.
UdpLink::~UdpLink() { stop(); }

void UdpLink::start (const juce::String& host, int port, const juce::MemoryBlock& newId)
{
    // The old thread must end first: reset() writes the host, port and id without a lock, and that
    // thread reads them.
    stop();
    reset (host, port, newId);
    auto fresh = std::make_unique<juce::DatagramSocket> (false);
    // Port 0 lets the system pick a free one.
    if (id.getSize() != udp::identityBytes || ! fresh->bindToPort (0))
        return;
    {
        const std::lock_guard lock (socketLock);
        socket = std::move (fresh);
    }
    // The stream is emptied and running set before the thread exists, so its first round already
    // sees both.
    resetStream();
    running = true;
    startThread();
}

void UdpLink::startWithoutSocket (const juce::String& host, int port, const juce::MemoryBlock& newId)
{
    stop();
    reset (host, port, newId);
    if (id.getSize() != udp::identityBytes)
        return;
    resetStream();
    running = true;
}

void UdpLink::reset (const juce::String& host, int port, const juce::MemoryBlock& newId)
{
    relayHost = host;
    resolvedRelayHost = {};
    lastLookUp = never;
    relayPort = port;
    id = newId;
    lastRelayReply = never;
    directRtt = 0.0;
    udpRtt = 0.0;
    beatDirect = false;
    {
        const std::lock_guard lock (peerLock);
        // A literal address is known from the start. For a name this stays empty until a hello
        // reply shows the relay's address.
        relayIp = juce::IPAddress (host).toString() == host ? host : juce::String();
        key.reset();
        direct = {};
        candidates.clear();
        lastDirect = never;
    }
}

void UdpLink::stop()
{
    running = false;
    // The thread goes first because receiveRound() uses the socket without the lock. The pointer
    // is then taken out under the lock, so that writers on other threads find null, and the socket
    // is deleted once the lock is released.
    stopThread (1000);
    std::unique_ptr<juce::DatagramSocket> old;
    {
        const std::lock_guard lock (socketLock);
        old = std::move (socket);
    }
}

void UdpLink::setDirect (const juce::MemoryBlock& newKey, const std::vector<udp::Endpoint>& newCandidates)
{
    if (newKey.getSize() != udp::identityBytes)
        return;
    const std::lock_guard lock (peerLock);
    // The same key with new candidates keeps the adopted peer and its round trip.
    if (newKey != key)
    {
        direct = {};
        lastDirect = never;
        directRtt = 0.0;
    }
    key = newKey;
    candidates = newCandidates;
    // Opens a new window of fast pings, see pingInterval().
    directSetAt = clock();
}

bool UdpLink::isDirectAlive() const { return directAliveAt (clock()); }

bool UdpLink::directAliveAt (double nowMs) const { return running && nowMs - lastDirect < directAliveMs; }

bool UdpLink::isRelayAlive() const { return running && clock() - lastRelayReply < relayAliveMs; }

bool UdpLink::sendDirect (juce::MemoryBlock packet)
{
    udp::Endpoint to;
    {
        const std::lock_guard lock (peerLock);
        // The key fills bytes 5 to 12, so a packet of 12 bytes or fewer has no room for it.
        if (! directAliveAt (clock()) || direct.host.isEmpty() || packet.getSize() <= 12)
            return false;
        // Changes this function's own copy. The caller's packet keeps its identity and can still
        // go to the relay when this returns false.
        packet.copyFrom (key.getData(), udp::identityOffset, udp::identityBytes);
        // Copied out so that the peer lock is released before the socket lock is taken.
        to = direct;
    }
    const std::lock_guard lock (socketLock);
    if (socket == nullptr || ! isWritable (to))
        return false;
    return socket->write (to.host, to.port, packet.getData(), static_cast<int> (packet.getSize())) > 0;
}

int UdpLink::boundPort() const
{
    const std::lock_guard lock (socketLock);
    return socket != nullptr ? juce::jmax (0, socket->getBoundPort()) : 0;
}

juce::String UdpLink::relayAddress() const
{
    const std::lock_guard lock (peerLock);
    return relayIp;
}

udp::Endpoint UdpLink::directPeer() const
{
    const std::lock_guard lock (peerLock);
    return direct;
}

void UdpLink::writeToRelay (const juce::MemoryBlock& packet)
{
    // Looked up on the link's thread, once per start. A look-up may block the loop, so a failed one is
    // tried again at most once a hello interval, not at every write.
    if (const double nowMs = clock(); resolvedRelayHost.isEmpty() && nowMs - lastLookUp >= helloEveryMs)
    {
        lastLookUp = nowMs;
        resolvedRelayHost = resolve (relayHost);
    }
    write ({ resolvedRelayHost, relayPort }, packet.getData(), packet.getSize());
}

void UdpLink::write (const udp::Endpoint& to, const void* data, size_t size)
{
    const std::lock_guard lock (socketLock);
    if (socket != nullptr && isWritable (to))
        socket->write (to.host, to.port, data, static_cast<int> (size));
}

void UdpLink::run()
{
    double lastHello = never, lastPing = never;
    while (! threadShouldExit())
    {
        const double nowMs = clock();
        if (nowMs - lastHello >= helloEveryMs)
        {
            sendHello (nowMs);
            lastHello = nowMs;
        }
        if (nowMs - lastPing >= pingInterval (nowMs))
        {
            pingRound (nowMs);
            lastPing = nowMs;
        }
        // With nothing to read this waits up to 10 ms, which paces the loop. tick() then gets a
        // fresh time, since the round may have taken a while.
        receiveRound();
        tick (clock());
    }
}

void UdpLink::sendHello (double nowMs)
{
    writeToRelay (udp::helloPacket (id, nowMs, helloFlag()));
}

double UdpLink::pingInterval (double nowMs) const
{
    // 250 ms keeps a live path well inside its 3000 ms limit. Without one, candidates are tried
    // every 200 ms for the first 10 s after setDirect(), then once a second.
    if (directAliveAt (nowMs))
        return 250.0;
    return nowMs - directSetAt > fastWindowMs ? 1000.0 : 200.0;
}

void UdpLink::pingRound (double nowMs)
{
    std::vector<udp::Endpoint> targets;
    juce::MemoryBlock pingKey;
    {
        const std::lock_guard lock (peerLock);
        if (key.getSize() != udp::identityBytes)
            return;
        pingKey = key;
        // Once a peer is adopted only that one is pinged; when it falls silent the whole list is
        // tried again.
        targets = directAliveAt (nowMs) ? std::vector<udp::Endpoint> { direct } : candidates;
    }
    const auto packet = udp::pingPacket (pingKey, nowMs);
    for (const auto& target : targets)
        write (target, packet.getData(), packet.getSize());
}

void UdpLink::receiveRound()
{
    // The thread reads without the socket lock: stop() ends the thread before it deletes the socket.
    auto* readable = socket.get();
    if (readable == nullptr)
        return;
    // At most 64 packets a round, so that heavy traffic cannot hold up hellos, pings and tick().
    // Only the first read waits; the others take what is already there.
    for (int i = 0; i < packetsPerRound && ! threadShouldExit(); ++i)
    {
        if (readable->waitUntilReady (true, i == 0 ? firstReadWaitMs : 0) != 1)
            return;
        juce::String senderIp;
        int senderPort = 0;
        const int length = readable->read (readBuffer, udp::mostPacketBytes, false, senderIp, senderPort);
        if (length < 1)
            return;
        received (readBuffer, length, senderIp, senderPort);
    }
}

void UdpLink::received (const uint8_t* data, int length, const juce::String& senderIp, int senderPort)
{
    if (udp::hasHeader (data, length))
        dispatch (data, length, senderIp, senderPort);
}

bool UdpLink::fromRelay (uint8_t type, const juce::String& senderIp, int senderPort) const
{
    const std::lock_guard lock (peerLock);
    // As long as the address is unknown, a packet counts as the relay's by its type alone, and
    // only a hello reply does.
    if (relayIp.isEmpty())
        return type == udp::helloReply;
    return senderIp == relayIp && senderPort == relayPort;
}

bool UdpLink::showsKey (const uint8_t* data, int length) const
{
    const std::lock_guard lock (peerLock);
    return udp::hasIdentity (data, length, key);
}

void UdpLink::dispatch (const uint8_t* data, int length, const juce::String& senderIp, int senderPort)
{
    // received() has checked the header, so the type byte is there to read.
    const uint8_t type = data[4];
    if (fromRelay (type, senderIp, senderPort))
    {
        if (type == udp::helloReply && length >= udp::timedPacketBytes)
            return acceptHelloReply (data, length, senderIp);
        // With no address known, only a hello reply too short to carry a time gets this far, and
        // it is dropped.
        if (relayAddress().isEmpty())
            return;
        // The flag follows the latest beat packet, whichever way it came; the receiver picks the
        // round trip for its ask delay by it.
        if (type == udp::beatData)
            beatDirect = false;
        return handlePacket (type, data, length);
    }

    if (! showsKey (data, length))
        return;
    if ((type == udp::ping || type == udp::pong) && length >= udp::timedPacketBytes)
        return acceptPingOrPong (data, length, senderIp, senderPort);
    if (type == udp::beatData)
        beatDirect = true;
    handlePacket (type, data, length);
}

void UdpLink::acceptHelloReply (const uint8_t* data, int length, const juce::String& senderIp)
{
    const double nowMs = clock();
    {
        const std::lock_guard lock (peerLock);
        relayIp = senderIp;
    }
    lastRelayReply = nowMs;
    // The time echoed is the one this link put in its hello, so both ends of the difference come
    // from its own clock. Reading it relies on the length check in dispatch().
    addRoundTrip (udpRtt, nowMs - *udp::echoedTime (data, length));
}

void UdpLink::acceptPingOrPong (const uint8_t* data, int length, const juce::String& senderIp, int senderPort)
{
    const double nowMs = clock();
    bool accepted = false;
    {
        const std::lock_guard lock (peerLock);
        // While a peer is alive, another address is answered but not taken.
        const bool alive = directAliveAt (nowMs);
        // While peer A is alive, a ping from B is answered but direct stays A. After 3000 ms
        // without a packet from A, the next ping or pong from B makes B the peer.
        accepted = ! alive || (direct.host == senderIp && direct.port == senderPort);
        if (! alive)
            direct = { senderIp, senderPort };
        if (accepted)
            lastDirect = nowMs;
    }

    if (data[4] == udp::ping)
    {
        // The answer is the ping with only its type changed, so the sender gets its own time back.
        // It is written after the peer lock is released.
        juce::MemoryBlock answer (data, static_cast<size_t> (length));
        answer[4] = static_cast<char> (udp::pong);
        write ({ senderIp, senderPort }, answer.getData(), answer.getSize());
    }
    else if (accepted)
    {
        // A pong from an address that was not taken leaves the round trip as it is.
        addRoundTrip (directRtt, nowMs - *udp::echoedTime (data, length));
    }
}

} // namespace ln
