/*
 * Joins a relay room through a WebSocket and turns the relay's messages into callbacks. A join and
 * a redirection both go through open(), which clears the joined and peer state, connects and sends
 * the join request. Each text is then parsed and given to the handle() overload for its type. A
 * lost socket and a relay error both clear the state, but only the error is reported as fatal.
 */
#include "relay/RelayClient.h"

#include "common/WebAddress.h"

namespace ln
{
namespace
{
bool isSecure (const juce::String& url)
{
    const auto address = WebSocket::parseAddress (url);
    return address.has_value() && address->secure;
}

juce::String tokenFor (const juce::String& url, const juce::String& token)
{
    // An address that cannot be parsed is treated like one the token may not go to.
    const auto address = WebSocket::parseAddress (url);
    return address.has_value() && tokenMayGoTo (*address) ? token : juce::String();
}
} // namespace

bool tokenMayGoTo (const WebSocket::Address& address)
{
    return address.secure || isLoopbackHost (address.host);
}

RelayClient::RelayClient (juce::String roleToUse) : role (std::move (roleToUse))
{
    webSocket.onText = [this] (const juce::String& text) { handleText (text); };

    webSocket.onBinary = [this] (const juce::MemoryBlock& message)
    {
        if (joined && onBinary)
            onBinary (message);
    };

    // The socket's own reason stays inside: to the session, a loss is a loss.
    webSocket.onLost = [this] (const juce::String&) { reportLost(); };
}

void RelayClient::join (const juce::String& relayAddress, const juce::String& roomToJoin, const juce::String& ticket)
{
    room = roomToJoin;
    moved = false;
    open (relayAddress, ticket);
}

void RelayClient::close()
{
    webSocket.close();
    leave();
}

void RelayClient::open (const juce::String& relayAddress, const juce::String& ticket)
{
    leave();
    url = relayAddress;
    webSocket.open (url);
    webSocket.sendText (relay::joinRequestText ({ role, room, who, name, ticket, tokenFor (url, token) }));
}

void RelayClient::sendUdpLocal (const juce::String& address, int port)
{
    webSocket.sendText (relay::udpLocalText (address, port));
}

void RelayClient::handleText (const juce::String& text)
{
    std::visit ([this] (const auto& message) { handle (message); }, relay::readMessage (text));
}

void RelayClient::leave()
{
    peer = false;
    joined = false;
}

void RelayClient::reportLost()
{
    leave();
    if (onError)
        onError ("Connection lost", false);
}

void RelayClient::handle (const relay::Move& move)
{
    // A relay that sends the artist from TLS to plain text is not followed; the rejoin that a loss
    // brings goes back to the configured relay.
    if (isSecure (url) && ! isSecure (move.url))
    {
        webSocket.close();
        return reportLost();
    }

    // Stays set until the next join(), which keeps onJoined quiet after the move. A redirection
    // before the first welcome leaves it false, so onJoined still comes.
    moved = moved || joined;
    // Kept now because open() clears peer; the new relay's welcome reports the producer again if
    // present.
    const bool producerWasThere = peer;
    open (move.url, move.ticket);
    if (producerWasThere && onPeer)
        onPeer (false);
}

void RelayClient::handle (const relay::Error& error)
{
    // Closes first, so the handler already sees isJoined() and hasPeer() as false, and nothing
    // here undoes a join it makes.
    close();
    if (onError)
        onError (error.text, true);
}

void RelayClient::handle (const relay::Joined& welcome)
{
    joined = true;

    if (welcome.udp.has_value() && onUdp)
    {
        const auto& udp = *welcome.udp;
        auto host = udp.ip;
        // An empty IP falls back to the host of the current address, which after a move is the new
        // relay's.
        if (const auto relayAddress = WebSocket::parseAddress (url); host.isEmpty() && relayAddress.has_value())
            host = relayAddress->host;
        onUdp (host, udp.port, udp.id);
    }

    peer = welcome.peer;
    if (onJoined && ! moved)
        onJoined();
    if (peer && onPeer)
        onPeer (true);
}

void RelayClient::handle (const relay::Voice& voice)
{
    if (onVoice)
        onVoice (voice.url, voice.producer, voice.artist);
}

void RelayClient::handle (const relay::Hours& hours)
{
    if (onHours)
        onHours (hours.secondsLeft, hours.counting);
}

void RelayClient::handle (const relay::UdpDirect& direct)
{
    if (onUdpDirect)
        onUdpDirect (direct.key, direct.candidates);
}

void RelayClient::handle (const relay::UdpPeer& udpPeer)
{
    if (onUdpPeer)
        onUdpPeer (udpPeer.up);
}

void RelayClient::handle (const relay::Presence& presence)
{
    peer = presence.present;
    if (onPeer)
        onPeer (presence.present);
}

} // namespace ln
