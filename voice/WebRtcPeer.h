#pragma once

// One WebRTC peer connection through GStreamer's webrtcbin: either a sender of 48 kHz mono tracks
// fed 10 ms frames at a time, or a receiver of what an offer brings, decoded into 10 ms frames.
// Opus over DTLS-SRTP, ICE through libnice. The calls that negotiate wait for webrtcbin and must
// not run on one of GStreamer's threads; the handlers run on GStreamer's threads.

#include "voice/CallLibrary.h"
#include "voice/JanusMessages.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ln::call
{

class WebRtcPeer
{
public:
    struct Handlers
    {
        std::function<void (const janus::Candidate&)> onCandidate;
        std::function<void()> onFailed;   // the connection failed or closed: it stays down
        std::function<void (const std::string& mid, const AudioFrame&)> onFrame;   // receivers only
    };

    // The jitter buffer's length on received tracks.
    static constexpr int jitterBufferMs = 40;

    // localAddresses: where ICE gathers besides what libnice finds itself (see iceAddressesFor).
    static std::unique_ptr<WebRtcPeer> sender (int trackCount, const std::vector<std::string>& localAddresses, Handlers);
    static std::unique_ptr<WebRtcPeer> receiver (const std::vector<std::string>& localAddresses, Handlers);
    ~WebRtcPeer();

    WebRtcPeer (const WebRtcPeer&) = delete;
    WebRtcPeer& operator= (const WebRtcPeer&) = delete;

    // The offer, already the local description; nothing when webrtcbin made none.
    std::optional<janus::Jsep> createOffer();
    bool acceptAnswer (const janus::Jsep& answer);
    // Takes the remote offer and gives the answer, already the local description.
    std::optional<janus::Jsep> answer (const janus::Jsep& offer);
    void addCandidate (const janus::Candidate& candidate);

    // Queues one frame on a sender's track without blocking; false when it was not taken.
    bool push (int track, const AudioFrame& frame);
    bool hasFailed() const noexcept { return failed; }

    struct Gst;

private:
    WebRtcPeer (Handlers, int trackCount, const std::vector<std::string>& localAddresses);
    void closeGst();

    void setSendOnly();
    void fail();

    Handlers handlers;
    std::unique_ptr<Gst> gst;
    std::atomic<bool> failed { false };
    std::atomic<bool> closing { false };
};

// ICE candidates for a server on this machine's loopback: libnice leaves out every loopback
// address, so the addresses in 127.0.0.0/8 that interfaces other than the loopback one hold
// (a veth end in a test's network namespace) are named to it; none for other servers.
std::vector<std::string> iceAddressesFor (const juce::String& serverHost);

} // namespace ln::call
