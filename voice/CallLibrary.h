#pragma once

// The room library the voice call is built on: a small interface of our own, so that the call's
// logic (VoiceChat::Room) never knows which media stack carries it. The production implementation
// speaks Janus's VideoRoom over our own WebSocket and carries media through GStreamer's webrtcbin;
// tests put a scripted one in its place.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ln::call
{

// 16-bit interleaved samples; the call works in 10 ms frames.
class AudioFrame
{
public:
    AudioFrame() = default;
    AudioFrame (std::vector<int16_t> samples, int sampleRate, int numChannels, int samplesPerChannel);

    int16_t* data() noexcept { return samples.data(); }
    const int16_t* data() const noexcept { return samples.data(); }
    int sampleRate() const noexcept { return rate; }
    int numChannels() const noexcept { return channels; }
    int samplesPerChannel() const noexcept { return perChannel; }

private:
    std::vector<int16_t> samples;
    int rate = 0;
    int channels = 0;
    int perChannel = 0;
};

enum class ConnectionState { disconnected, connecting, connected, reconnecting };
enum class DisconnectReason { clientInitiated };
enum class TrackSource { unknown, microphone };

struct RoomOptions
{
    bool autoSubscribe = true;
    std::string identity = "artist";   // who the others see this participant as
};

struct AudioStreamOptions
{
};

struct TrackPublishOptions
{
    TrackSource source = TrackSource::unknown;
};

// Frames handed to it are sent on the local track it feeds.
class AudioSource
{
public:
    AudioSource (int sampleRate, int numChannels, int queueSizeMs);
    virtual ~AudioSource() = default;

    // Must not block the caller for long: it is called every 10 ms of microphone audio.
    virtual bool captureFrame (const AudioFrame& frame, int timeoutMs);

    int sampleRate() const noexcept { return rate; }
    int numChannels() const noexcept { return channels; }

    // Where captured frames go; set by the room that publishes the track.
    void setSink (std::function<void (const AudioFrame&)> sink);

private:
    int rate;
    int channels;
    std::function<void (const AudioFrame&)> frameSink;
};

class LocalAudioTrack
{
public:
    static std::shared_ptr<LocalAudioTrack> createLocalAudioTrack (const std::string& name,
                                                                   std::shared_ptr<AudioSource> source);
    LocalAudioTrack (std::string name, std::shared_ptr<AudioSource> source);

    const std::string& name() const noexcept { return trackName; }
    const std::shared_ptr<AudioSource>& source() const noexcept { return audioSource; }

private:
    std::string trackName;
    std::shared_ptr<AudioSource> audioSource;
};

class LocalParticipant
{
public:
    virtual ~LocalParticipant() = default;
    // Throws std::runtime_error when the track cannot be sent.
    virtual void publishTrack (std::shared_ptr<LocalAudioTrack> track, const TrackPublishOptions& options) = 0;
    // Several tracks sent side by side, each kept apart under its own name; by default one by one.
    virtual void publishTracks (const std::vector<std::shared_ptr<LocalAudioTrack>>& tracks,
                                const TrackPublishOptions& options);
};

class RemoteParticipant
{
public:
    virtual ~RemoteParticipant() = default;
    virtual std::string identity() const = 0;
};

// One object per connection attempt.
class Room
{
public:
    using FrameCallback = std::function<void (const AudioFrame&)>;

    virtual ~Room() = default;

    // The callback gets every decoded frame of that remote track once subscribed, on a library thread.
    virtual void setOnAudioFrameCallback (const std::string& participantIdentity, const std::string& trackName,
                                          FrameCallback callback, const AudioStreamOptions& options) = 0;
    // No callback runs for that track after it returns.
    virtual void clearOnAudioFrameCallback (const std::string& participantIdentity, const std::string& trackName) = 0;

    // True once joined. The token is the room's access right: never shown, stored or logged.
    virtual bool connect (const std::string& url, const std::string& token, const RoomOptions& options) = 0;
    virtual ConnectionState connectionState() const = 0;
    virtual void disconnect (DisconnectReason reason) = 0;

    // Empty when not connected.
    virtual std::weak_ptr<LocalParticipant> localParticipant() = 0;
    // Empty when that participant is not in the room.
    virtual std::weak_ptr<RemoteParticipant> remoteParticipant (const std::string& identity) = 0;
};

// Echo cancellation and noise suppression on 10 ms frames.
class AudioProcessingModule
{
public:
    // In the structure's order.
    struct Options
    {
        bool echoCancellation = false;
        bool noiseSuppression = false;
        bool highPassFilter = false;
        bool autoGainControl = false;
    };

    virtual ~AudioProcessingModule() = default;
    // What the listener hears: the far-end reference for echo cancellation.
    virtual void processReverseStream (const AudioFrame& frame) = 0;
    // The microphone, processed in place.
    virtual void processStream (AudioFrame& frame) = 0;
};

// The library as a whole: what VoiceChat::Room creates things through.
class CallLibrary
{
public:
    virtual ~CallLibrary() = default;

    // Once per process before any other call, and once when the last user is done.
    virtual void initialize (int logLevel) = 0;
    virtual void shutdown() = 0;

    virtual std::unique_ptr<Room> createRoom() = 0;
    virtual std::unique_ptr<AudioProcessingModule> createProcessing (const AudioProcessingModule::Options& options) = 0;
};

// The production library: Janus rooms over webrtcbin, with the echo canceller built here.
CallLibrary& defaultCallLibrary();

} // namespace ln::call
