// Builds a GStreamer pipeline around one webrtcbin and turns its signals into plain calls and
// callbacks. When sending, push feeds an appsrc whose chain encodes to Opus and RTP and is linked
// before the first offer. When receiving, answer takes an offer, webrtcbin adds pads for the
// incoming streams, onPad hangs a decoding chain on them and onSample hands out the frames. The
// caller and GStreamer's threads share two flags: failed, which is never reset, and closing, which
// silences the handlers during teardown. The callbacks hold raw pointers into the peer, so
// closeGst must stop the pipeline before its members go.
#define GST_USE_UNSTABLE_API 1

#include "voice/WebRtcPeer.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <mutex>

namespace ln::call
{

namespace
{
// 10 ms at 48000 samples a second: 48000 / 100 = 480.
constexpr int frameSamples = 480;
constexpr int frameRate = 48000;

// Each sent track: 10 ms Opus frames for little delay; a second of audio queued at most, then
// frames are dropped rather than the caller held up. Its SSRC is in the offer, so that the server
// tells the tracks of one bundle apart.
std::string sendChain (guint32 ssrc)
{
    // The id goes in twice and must match: the payloader stamps it on the packets, and the caps
    // carry it to webrtcbin. The queue limit follows from the format: 48000 samples of 2 bytes
    // make 96000 bytes a second.
    const auto id = std::to_string (ssrc);
    return "appsrc name=track is-live=true format=time do-timestamp=true block=false max-bytes=96000 leaky-type=upstream"
           " caps=audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved"
           " ! opusenc frame-size=10 bitrate=64000 ! rtpopuspay pt=111 ssrc=" + id +
           " ! capsfilter caps=\"application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,"
           "encoding-params=(string)2,payload=111,ssrc=(uint)" + id + "\"";
}

// With sync=false the sink hands samples on as they are decoded instead of holding them for the
// clock; the jitter buffer in webrtcbin has already spaced them. The caps before the sink fix the
// layout that onSample casts to.
constexpr const char* receiveChain =
    "rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample"
    " ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! appsink name=frames sync=false max-buffers=100 drop=true";

// Adds a chain of elements with one open pad to the pipeline; nothing when it cannot be made.
GstElement* addChain (GstElement* pipeline, const char* description)
{
    // TRUE exposes the chain's unconnected pad on the bin itself, as "src" for a sending chain and
    // "sink" for a receiving one; addSender and onPad look it up by that name.
    auto* chain = gst_parse_bin_from_description (description, TRUE, nullptr);
    if (chain != nullptr)
        gst_bin_add (GST_BIN (pipeline), chain);
    // The pipeline owns the chain from here on; the caller gets a borrowed pointer and must not
    // release it.
    return chain;
}

// Waits for webrtcbin's reply, which belongs to the promise; false when none came.
struct Promise
{
    GstPromise* promise = gst_promise_new();
    // Points into the promise and is valid only as long as this object lives. It can stay null
    // after a successful wait, since webrtcbin may reply without a structure.
    const GstStructure* reply = nullptr;
    ~Promise() { gst_promise_unref (promise); }

    bool wait()
    {
        if (gst_promise_wait (promise) != GST_PROMISE_RESULT_REPLIED)
            return false;
        reply = gst_promise_get_reply (promise);
        return true;
    }
};

GstWebRTCSessionDescription* toDescription (const janus::Jsep& jsep)
{
    GstSDPMessage* sdp = nullptr;
    if (gst_sdp_message_new_from_text (jsep.sdp.c_str(), &sdp) != GST_SDP_OK)
        return nullptr;
    // The new description takes over sdp, so freeing the description is enough. Any type but
    // "offer" becomes an answer, so callers check the type first.
    return gst_webrtc_session_description_new (jsep.type == "offer" ? GST_WEBRTC_SDP_TYPE_OFFER
                                                                    : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
}

janus::Jsep toJsep (const GstWebRTCSessionDescription* description)
{
    auto* text = gst_sdp_message_as_text (description->sdp);
    janus::Jsep jsep { description->type == GST_WEBRTC_SDP_TYPE_OFFER ? "offer" : "answer", text };
    g_free (text);
    return jsep;
}

bool setDescription (GstElement* webrtc, const char* signal, const janus::Jsep& jsep)
{
    // The description stays ours while webrtcbin works on it and is freed only after the wait.
    auto* description = toDescription (jsep);
    if (description == nullptr)
        return false;
    Promise promise;
    g_signal_emit_by_name (webrtc, signal, description, promise.promise);
    const bool replied = promise.wait();
    gst_webrtc_session_description_free (description);
    // A reply without a structure means success here; a refusal arrives as a structure with an
    // "error" field.
    return replied && (promise.reply == nullptr || ! gst_structure_has_field (promise.reply, "error"));
}

// Makes an offer or answer and sets it as the local description.
std::optional<janus::Jsep> createLocal (GstElement* webrtc, const char* signal, const char* field)
{
    Promise promise;
    g_signal_emit_by_name (webrtc, signal, nullptr, promise.promise);
    GstWebRTCSessionDescription* description = nullptr;
    // An error reply lacks the wanted field, so it ends here too. The description read out is our
    // own and has to be freed.
    if (! promise.wait() || promise.reply == nullptr
        || ! gst_structure_get (promise.reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr))
        return std::nullopt;

    auto jsep = toJsep (description);
    gst_webrtc_session_description_free (description);
    // Setting the local description starts ICE gathering, so onCandidate can run before the caller
    // has the returned text.
    if (! setDescription (webrtc, "set-local-description", jsep))
        return std::nullopt;
    return jsep;
}

// A received track's decoded audio, cut into whole 10 ms frames.
struct ReceivedTrack
{
    // Both pointers lead into the peer that owns the pipeline; the track itself belongs to the
    // appsink, which frees it through deleteTrack.
    WebRtcPeer::Handlers* handlers;
    std::atomic<bool>* closing;
    std::string mid;
    // Samples left over between calls, fewer than one frame unless closing cut the loop short.
    std::vector<int16_t> pending;
};

// Runs on the streaming thread for each decoded buffer. Buffers need not match the frame size: 700
// samples give one frame of 480 and leave 220, and the next 260 complete the second.
GstFlowReturn onSample (GstAppSink* sink, gpointer data)
{
    auto& track = *static_cast<ReceivedTrack*> (data);
    auto* sample = gst_app_sink_pull_sample (sink);
    if (sample == nullptr)
        return GST_FLOW_EOS;

    GstMapInfo map;
    auto* buffer = gst_sample_get_buffer (sample);
    if (buffer != nullptr && gst_buffer_map (buffer, &map, GST_MAP_READ))
    {
        const auto* samples = reinterpret_cast<const int16_t*> (map.data);
        track.pending.insert (track.pending.end(), samples, samples + map.size / sizeof (int16_t));
        gst_buffer_unmap (buffer, &map);
    }
    gst_sample_unref (sample);

    // Counts the samples handed out so that the vector is shifted once at the end, not after each
    // frame. The closing flag is read before each frame, so teardown does not wait for a long
    // backlog.
    std::size_t used = 0;
    for (; track.pending.size() - used >= (std::size_t) frameSamples && ! *track.closing; used += frameSamples)
    {
        const auto* first = track.pending.data() + used;
        // Called without a test for an empty function, unlike the other handlers: a receiver must
        // be given onFrame.
        track.handlers->onFrame (track.mid, AudioFrame ({ first, first + frameSamples }, frameRate, 1, frameSamples));
    }
    track.pending.erase (track.pending.begin(), track.pending.begin() + (std::ptrdiff_t) used);
    return GST_FLOW_OK;
}

void deleteTrack (gpointer data) { delete static_cast<ReceivedTrack*> (data); }

// The media id from the SDP, by which the owner tells received tracks apart; empty when the pad
// has no transceiver or the transceiver no id. Both property reads return something that must be
// released here.
std::string midOf (GstPad* pad)
{
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get (pad, "transceiver", &transceiver, nullptr);
    gchar* mid = nullptr;
    if (transceiver != nullptr)
        g_object_get (transceiver, "mid", &mid, nullptr);
    std::string text = mid != nullptr ? mid : "";
    g_free (mid);
    if (transceiver != nullptr)
        gst_object_unref (transceiver);
    return text;
}

// Must run before a local description is set, because gathering starts then and reads these
// settings. Text that is no IP address is skipped.
void nameLocalAddresses (GstElement* webrtc, const std::vector<std::string>& addresses)
{
    GObject* ice = nullptr;
    g_object_get (webrtc, "ice-agent", &ice, nullptr);
    NiceAgent* agent = nullptr;
    if (ice != nullptr)
    {
        // Leaves UDP candidates only.
        g_object_set (ice, "ice-tcp", FALSE, nullptr);
        g_object_get (ice, "agent", &agent, nullptr);
    }
    if (agent != nullptr)
    {
        // Else libnice looks for a router over SSDP multicast, on every network it can reach.
        g_object_set (agent, "upnp", FALSE, nullptr);
        for (const auto& text : addresses)
        {
            NiceAddress address;
            nice_address_init (&address);
            if (nice_address_set_from_string (&address, text.c_str()))
                nice_agent_add_local_address (agent, &address);
        }
        g_object_unref (agent);
    }
    if (ice != nullptr)
        g_object_unref (ice);
}
} // namespace

//==============================================================================
struct WebRtcPeer::Gst
{
    GstElement* pipeline = nullptr;
    // Holds a reference of its own besides the pipeline's, released in closeGst.
    GstElement* webrtc = nullptr;
    // The appsrc of each sent track, with a reference held, indexed by the track number that push
    // takes. Empty for a receiver.
    std::vector<GstElement*> sources;

    static void onCandidate (GstElement*, guint mline, gchar* candidate, gpointer data)
    {
        auto& peer = *static_cast<WebRtcPeer*> (data);
        if (! peer.closing && peer.handlers.onCandidate)
            peer.handlers.onCandidate ({ (int) mline, candidate, false });
    }

    static void onGatheringState (GstElement* webrtc, GParamSpec*, gpointer data)
    {
        auto& peer = *static_cast<WebRtcPeer*> (data);
        GstWebRTCICEGatheringState state;
        g_object_get (webrtc, "ice-gathering-state", &state, nullptr);
        // The end of gathering is reported as a candidate with no text and completed set, which
        // lets the owner tell the other side that no more will follow.
        if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE && ! peer.closing && peer.handlers.onCandidate)
            peer.handlers.onCandidate ({ 0, {}, true });
    }

    static void onConnectionState (GstElement* webrtc, GParamSpec*, gpointer data)
    {
        GstWebRTCPeerConnectionState state;
        g_object_get (webrtc, "connection-state", &state, nullptr);
        // A merely disconnected state is not counted as failure, since ICE can recover from it.
        if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED || state == GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED)
            static_cast<WebRtcPeer*> (data)->fail();
    }

    void addSender()
    {
        // A random SSRC per track keeps the tracks of one peer distinct.
        auto* chain = addChain (pipeline, sendChain (g_random_int()).c_str());
        if (chain == nullptr)
            throw std::runtime_error ("the media pipeline could not be made");
        // Every chain names its appsrc "track", so the search is within this chain, not the
        // pipeline. Stored before linking, so that closeGst releases it if the link fails.
        sources.push_back (gst_bin_get_by_name (GST_BIN (chain), "track"));
        auto* source = gst_element_get_static_pad (chain, "src");
        // Requesting the pad also creates the transceiver that setSendOnly later changes and the
        // offer describes.
        auto* sink = gst_element_request_pad_simple (webrtc, "sink_%u");
        const bool linked = gst_pad_link (source, sink) == GST_PAD_LINK_OK;
        gst_object_unref (source);
        gst_object_unref (sink);
        if (! linked)
            throw std::runtime_error ("the media pipeline could not be linked");
    }

    static GstBusSyncReply onBusMessage (GstBus*, GstMessage* message, gpointer data)
    {
        // Runs at once on the thread that posted the message, so an error in any element fails the
        // peer without a main loop.
        if (GST_MESSAGE_TYPE (message) == GST_MESSAGE_ERROR)
            static_cast<WebRtcPeer*> (data)->fail();
        return GST_BUS_DROP;   // nobody reads the bus: what stays on it would pile up
    }

    static void onPad (GstElement*, GstPad* pad, gpointer data)
    {
        auto& peer = *static_cast<WebRtcPeer*> (data);
        // The signal is connected before addSender runs, so webrtcbin's own input pads arrive here
        // as well; only its outputs carry received media.
        if (GST_PAD_DIRECTION (pad) != GST_PAD_SRC)
            return;
        auto* chain = addChain (peer.gst->pipeline, receiveChain);
        if (chain == nullptr)
            return peer.fail();

        auto* sink = gst_bin_get_by_name (GST_BIN (chain), "frames");
        GstAppSinkCallbacks callbacks {};
        callbacks.new_sample = onSample;
        // Set before the chain starts, so that no sample comes without a receiver. The callbacks
        // structure is copied, so a local one will do.
        gst_app_sink_set_callbacks (GST_APP_SINK (sink),  &callbacks,
                                    new ReceivedTrack { &peer.handlers, &peer.closing, midOf (pad), {} }, deleteTrack);
        gst_object_unref (sink);

        // The chain joins a pipeline that is already running and has to be brought to its state
        // before the link, or the first packets would meet an inactive pad.
        gst_element_sync_state_with_parent (chain);
        auto* chainSink = gst_element_get_static_pad (chain, "sink");
        if (gst_pad_link (pad, chainSink) != GST_PAD_LINK_OK)
            peer.fail();
        gst_object_unref (chainSink);
    }
};

//==============================================================================
std::unique_ptr<WebRtcPeer> WebRtcPeer::sender (int trackCount, const std::vector<std::string>& localAddresses, Handlers handlers)
{
    return std::unique_ptr<WebRtcPeer> (new WebRtcPeer (std::move (handlers), trackCount, localAddresses));
}

std::unique_ptr<WebRtcPeer> WebRtcPeer::receiver (const std::vector<std::string>& localAddresses, Handlers handlers)
{
    return std::unique_ptr<WebRtcPeer> (new WebRtcPeer (std::move (handlers), 0, localAddresses));
}

WebRtcPeer::WebRtcPeer (Handlers handlersToUse, int trackCount, const std::vector<std::string>& localAddresses)
    : handlers (std::move (handlersToUse)), gst (std::make_unique<Gst>())
{
    gst->pipeline = gst_pipeline_new (nullptr);
    gst->webrtc = gst_element_factory_make ("webrtcbin", nullptr);
    if (gst->webrtc == nullptr)
    {
        gst_object_unref (gst->pipeline);
        throw std::runtime_error ("webrtcbin is missing");
    }
    // Max-bundle puts all tracks on one transport. The cast matters: the property is read from
    // variable arguments as an unsigned int.
    g_object_set (gst->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", (guint) jitterBufferMs, nullptr);
    gst_bin_add (GST_BIN (gst->pipeline), gst->webrtc);
    // Adding to the bin used up the element's floating reference; this one is ours.
    gst_object_ref (gst->webrtc);

    nameLocalAddresses (gst->webrtc, localAddresses);
    g_signal_connect (gst->webrtc, "on-ice-candidate", G_CALLBACK (Gst::onCandidate), this);
    g_signal_connect (gst->webrtc, "notify::ice-gathering-state", G_CALLBACK (Gst::onGatheringState), this);
    g_signal_connect (gst->webrtc, "notify::connection-state", G_CALLBACK (Gst::onConnectionState), this);
    g_signal_connect (gst->webrtc, "pad-added", G_CALLBACK (Gst::onPad), this);
    auto* bus = gst_element_get_bus (gst->pipeline);
    gst_bus_set_sync_handler (bus, Gst::onBusMessage, this, nullptr);
    gst_object_unref (bus);

    try
    {
        for (int track = 0; track < trackCount; ++track)
            gst->addSender();
    }
    catch (const std::exception&)
    {
        // The destructor does not run when a constructor throws, and Gst has none that releases
        // elements, so the cleanup happens here.
        closeGst();
        throw;
    }
    // Has to follow the senders, whose transceivers it changes, and precede the first offer, which
    // states the direction.
    if (trackCount > 0)
        setSendOnly();
    // A failed start does not throw: the peer is returned with failed set, and onFailed can run
    // before the caller holds it.
    if (gst_element_set_state (gst->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        fail();
}

WebRtcPeer::~WebRtcPeer()
{
    closeGst();
}

// Runs once per peer, from the destructor or from the constructor's catch. The flag goes first so
// that callbacks still under way keep quiet; the NULL state then stops the streaming threads
// before the references go. It must not run on one of those threads, which would wait for itself.
void WebRtcPeer::closeGst()
{
    closing = true;
    g_signal_handlers_disconnect_by_data (gst->webrtc, this);
    gst_element_set_state (gst->pipeline, GST_STATE_NULL);
    for (auto* source : gst->sources)
        gst_object_unref (source);
    gst_object_unref (gst->webrtc);
    gst_object_unref (gst->pipeline);
}

void WebRtcPeer::setSendOnly()
{
    GArray* transceivers = nullptr;
    g_signal_emit_by_name (gst->webrtc, "get-transceivers", &transceivers);
    for (guint i = 0; transceivers != nullptr && i < transceivers->len; ++i)
        g_object_set (g_array_index (transceivers, GstWebRTCRTPTransceiver*, i),
                      "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
    if (transceivers != nullptr)
        g_array_unref (transceivers);
}

std::optional<janus::Jsep> WebRtcPeer::createOffer()
{
    // Once failed is set, negotiation and push give up at once instead of asking a dead pipeline.
    return failed ? std::nullopt : createLocal (gst->webrtc, "create-offer", "offer");
}

bool WebRtcPeer::acceptAnswer (const janus::Jsep& remote)
{
    // The type is tested here because toDescription would take any other text for an answer.
    return ! failed && remote.type == "answer" && setDescription (gst->webrtc, "set-remote-description", remote);
}

std::optional<janus::Jsep> WebRtcPeer::answer (const janus::Jsep& offer)
{
    // The number of streams is limited before any transceiver is made for them.
    if (failed || offer.type != "offer" || janus::mediaIds (offer.sdp).size() > janus::mostStreams)
        return std::nullopt;

    // webrtcbin answers only media it has a transceiver for: one receiving Opus per audio section.
    auto* opus = gst_caps_from_string ("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000");
    // Two "m=audio" sections make two transceivers; searching on from at + 1 steps past the match
    // just found. This precedes the remote description so that webrtcbin can pair them with its
    // sections.
    for (auto at = offer.sdp.find ("m=audio"); at != std::string::npos; at = offer.sdp.find ("m=audio", at + 1))
    {
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_signal_emit_by_name (gst->webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, opus, &transceiver);
        if (transceiver != nullptr)
            gst_object_unref (transceiver);
    }
    gst_caps_unref (opus);

    if (! setDescription (gst->webrtc, "set-remote-description", offer))
        return std::nullopt;
    return createLocal (gst->webrtc, "create-answer", "answer");
}

void WebRtcPeer::addCandidate (const janus::Candidate& candidate)
{
    // The end marker carries no address and is not passed on.
    if (! candidate.completed)
        g_signal_emit_by_name (gst->webrtc, "add-ice-candidate", (guint) candidate.mlineIndex, candidate.candidate.c_str());
}

bool WebRtcPeer::push (int track, const AudioFrame& frame)
{
    // The rate and channel count must match the caps in sendChain, since the buffer carries bare
    // samples. A receiver has no sources, so every push to it returns false.
    if (failed || track < 0 || track >= (int) gst->sources.size() || frame.sampleRate() != frameRate || frame.numChannels() != 1)
        return false;
    // Copies the samples, so the caller may reuse the frame at once; 480 samples make 960 bytes.
    // The push then takes ownership of the buffer, whether it succeeds or not.
    auto* buffer = gst_buffer_new_memdup (frame.data(), (gsize) frame.samplesPerChannel() * sizeof (int16_t));
    return gst_app_src_push_buffer (GST_APP_SRC (gst->sources[(std::size_t) track]), buffer) == GST_FLOW_OK;
}

void WebRtcPeer::fail()
{
    // Errors can come from several threads at once; the exchange lets just the first through, so
    // onFailed runs at most once, and not after closing is set.
    if (! failed.exchange (true) && ! closing && handlers.onFailed)
        handlers.onFailed();
}

//==============================================================================
std::vector<std::string> iceAddressesFor (const juce::String& serverHost)
{
    const bool onLoopback = serverHost == "localhost" || serverHost.startsWith ("127.") || serverHost == "[::1]";
    std::vector<std::string> addresses;
    ifaddrs* interfaces = nullptr;
    if (! onLoopback || getifaddrs (&interfaces) != 0)
        return addresses;

    for (auto* entry = interfaces; entry != nullptr; entry = entry->ifa_next)
    {
        // Interfaces may have no address at all, so the null test comes first.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const auto address = reinterpret_cast<const sockaddr_in*> (entry->ifa_addr)->sin_addr;
        char text[INET_ADDRSTRLEN] {};
        if ((ntohl (address.s_addr) >> 24) == 127 && inet_ntop (AF_INET, &address, text, sizeof (text)) != nullptr)
            addresses.emplace_back (text);
    }
    freeifaddrs (interfaces);
    return addresses;
}

} // namespace ln::call
