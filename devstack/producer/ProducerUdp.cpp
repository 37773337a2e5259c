// The producer's UDP path: its start from the relay's answer, the direct path, the choice of the
// beat's path, and the artist's statistics that the relay passes on.

#include "devstack/producer/Producer.h"

#include "engine/BeatMessage.h"

#include <iostream>

namespace devstack
{

namespace
{
juce::MemoryBlock fromHex (const juce::String& text)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (text);
    return bytes;
}
} // namespace

// True when the text was the UDP path's; presence is looked at here and left to the caller too.
bool Producer::receivedUdpText (const juce::var& message)
{
    if (message.hasProperty ("udp_direct"))
    {
        // The addresses only: the key stays out of the log.
        log.add ("udp_direct", makeObject ({ { "to", message["udp_direct"]["to"] } }));
        offerDirect (message["udp_direct"]);
    }
    else if (message.hasProperty ("udp_peer"))
    {
        artistUdpUp = (bool) message["udp_peer"];
        chooseBeatPath();
    }
    else if (message.hasProperty ("artist_stats"))
        log.add ("stats", message["artist_stats"]);
    else
    {
        if (message.hasProperty ("peer") && ! message.hasProperty ("ok") && ! (bool) message["peer"])
        {
            artistUdpUp = false;
            chooseBeatPath();
        }
        return false;
    }
    return true;
}

void Producer::startUdp (const juce::var& offer)
{
    artistUdpUp = false;
    if (! offer.isObject())
    {
        udp.stop();
        return chooseBeatPath();
    }
    auto host = offer["ip"].toString();
    if (host.isEmpty())
        host = juce::URL (options.relayUrl).getDomain();
    udp.start (host, (int) offer["port"], fromHex (offer["id"].toString()));
    juce::Array<juce::var> local { juce::IPAddress::getLocalAddress().toString(), udp.boundPort() };
    socket.sendText (juce::JSON::toString (makeObject ({ { "udp_local", local } }), true));
    chooseBeatPath();
}

void Producer::offerDirect (const juce::var& offer)
{
    std::vector<ln::udp::Endpoint> candidates;
    if (const auto* to = offer["to"].getArray())
        for (const auto& each : *to)
            if (each.isArray() && each.size() == 2)
                candidates.push_back ({ each[0].toString(), (int) each[1] });
    udp.offerDirect (fromHex (offer["key"].toString()), candidates);
}

// A change of path ends the stream on the old path and starts one on the new, so that the artist's
// program follows it at the start message with the old stream decoded whole.
void Producer::chooseBeatPath()
{
    const bool wanted = udpBeatOn && artistUdpUp && udp.isRunning();
    if (wantUdp.exchange (wanted) != wanted)
    {
        beat.endStream();
        std::cout << (wanted ? "beat over udp" : "beat over the relay") << std::endl;
    }
}

// The streaming thread. The path changes only at a start message; the UDP numbering starts a new
// stream each time the beat comes back to UDP.
void Producer::sendBeat (const juce::MemoryBlock& message)
{
    const auto* data = static_cast<const uint8_t*> (message.getData());
    const bool start = ln::isStartMessage (data, message.getSize());
    bool newUdpStream = false;
    if (start)
    {
        newUdpStream = wantUdp && ! overUdp;
        overUdp = wantUdp;
    }
    if (! overUdp)
        return send (message);

    udp.queue (message, newUdpStream);
    if (wsCopyOn && ! start && ln::readTag (data, message.getSize()) != ln::tag::RSBE)
        send (message);
}

juce::String Producer::runUdpCommand (const juce::String& verb, bool on)
{
    if (verb == "udp")
    {
        udpBeatOn = on;
        chooseBeatPath();
    }
    else if (verb == "ask-again")
        udp.answersAsks = on;
    else if (verb == "direct")
        udp.allowDirect (on);
    else
        wsCopyOn = on;
    return {};
}

} // namespace devstack
