#pragma once

// Janus's JSON API as the voice call speaks it to a VideoRoom: the requests it sends and the
// answers it reads. Answers come from the network, so they are read strictly and within bounds;
// an answer that breaks a bound is refused whole. Pure functions of juce_core.

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace ln::janus
{

// A room's address as the producer's side hands it over: the Janus WebSocket endpoint with the
// room's number in the query, "ws://HOST:PORT/PATH?room=N" (or wss://).
struct RoomAddress
{
    juce::String endpoint;   // the url without its query
    juce::int64 room = 0;
};

std::optional<RoomAddress> parseRoomAddress (const juce::String& url);

constexpr std::size_t mostAnswerBytes = 128 * 1024;
constexpr std::size_t mostSdpBytes = 64 * 1024;
constexpr std::size_t mostNameBytes = 256;
constexpr std::size_t mostPublishers = 32;
constexpr std::size_t mostStreams = 16;

struct Stream
{
    std::string mid;
    std::string description;   // the track's name as its publisher described it
    bool audio = false;
};

struct Publisher
{
    juce::int64 id = 0;
    std::string display;       // the participant's identity
    std::vector<Stream> streams;
};

struct Jsep
{
    std::string type;          // "offer" or "answer"
    std::string sdp;
};

struct Candidate
{
    int mlineIndex = 0;
    std::string candidate;
    bool completed = false;    // no more candidates follow
};

struct Answer
{
    enum class Kind { success, ack, error, event, trickle, webrtcup, hangup, detached, timeout, other };

    Kind kind = Kind::other;
    std::string transaction;
    juce::int64 sender = 0;             // the handle it concerns
    juce::int64 id = 0;                 // a new session's or handle's id, or the joined publisher's
    int errorCode = 0;                  // Janus's or the plugin's; 0 when none
    std::string videoroom;              // what the plugin reports: "joined", "event", "attached", ...
    bool configured = false;            // a publish was taken
    std::vector<Publisher> publishers;  // publishers announced
    std::vector<juce::int64> gone;      // publishers that left or stopped publishing
    std::vector<Stream> streams;        // a subscription's streams: its own mids, the feed's names
    std::string feedDisplay;            // whose feed a subscription carries
    std::optional<Jsep> jsep;
    std::optional<Candidate> candidate;
};

std::optional<Answer> parseAnswer (const juce::String& text);

//==============================================================================
// Requests, without the session, handle and transaction that the sender adds.
juce::var createSession();
juce::var attachVideoRoom();
juce::var keepalive();
juce::var destroySession();
juce::var joinAsPublisher (juce::int64 room, const std::string& display, const std::string& pin);
juce::var publish (const Jsep& offer, const std::vector<Stream>& descriptions);
juce::var joinAsSubscriber (juce::int64 room, const std::string& pin, juce::int64 feed);
juce::var start (const Jsep& answer);
juce::var trickle (const Candidate& candidate);

// The mids of an SDP's media sections, in order.
std::vector<std::string> mediaIds (const std::string& sdp);

} // namespace ln::janus
