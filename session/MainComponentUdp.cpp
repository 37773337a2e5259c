// The controller's steps for the UDP path: starting the link from the relay's messages, the beat
// messages it rebuilds, the beat cushion from its round trip and the beat quality from its losses.

#include "session/MainComponent.h"

#include "relay/BinaryMessages.h"

namespace
{
constexpr int qualityTicks = 20;   // once a second
} // namespace

void MainComponent::wireUdp()
{
    relay.onUdp = [this] (const juce::String& host, int port, const juce::MemoryBlock& id) {
        udpReceiver.start (host, port, id);
        relay.sendUdpLocal (juce::IPAddress::getLocalAddress().toString(),
                            udpReceiver.isRunning() ? udpReceiver.boundPort() : 0);
    };
    relay.onUdpDirect = [this] (const juce::MemoryBlock& key, const std::vector<ln::UdpEndpoint>& candidates) {
        std::vector<ln::udp::Endpoint> to;
        for (const auto& candidate : candidates)
            to.push_back ({ candidate.host, candidate.port });
        udpReceiver.setDirect (key, to);
    };
    ln::connectUdpBeat (udpReceiver, beat, [this] { return producer.welcomed.load(); });
}

void MainComponent::setBeatCushion()
{
    const auto rtt = ln::cushionRoundTripMs (udpReceiver.isBeatDirect(), udpReceiver.directRttMs(), udpReceiver.udpRttMs());
    engine.beatBuffer.baseCushion = ln::beatCushionSeconds (beat.currentPath() == ln::BeatPath::udp, rtt);
}

void MainComponent::adaptBeatQuality()
{
    if (ticks % qualityTicks != 0)
        return;
    const auto [unique, lost] = udpCounters.take (udpReceiver.udpReceived, udpReceiver.udpDuplicates, udpReceiver.udpLost);
    if (const auto better = beatQuality.evaluate (unique, lost); better && producer.welcomed)
        sendToProducer (ln::wire::beatQualityRequest (*better));
}
