#pragma once

#include "engine/VoiceBridge.h"
#include "voice/CallLibrary.h"
#include "voice/StreamResampler.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ln::VoiceChat
{
// Keeps the program in the voice room it was asked for, publishes the microphone as "voice", hands the
// producer's "voice" and "music" to the engine and runs echo cancellation on the way out. It meets the
// audio engine only in the bridge.
class Room : public juce::Thread
{
public:
    using Clock = std::function<double()>;   // milliseconds

    // Starts the thread at once; it runs for the life of the room.
    Room (VoiceBridge& bridge, call::CallLibrary& library, Clock clockMs = {});
    ~Room() override;

    // The room to be in; two empty strings for none. The thread acts on it within 5 ms.
    // The token is the room's access right: it is handed to the library and nowhere else.
    void setTarget (std::string url, std::string token);

    static constexpr int retryMs = 5000;
    static constexpr int roundMs = 5;
    // The microphone waits for the mix it echoes only while one comes: after this many rounds without
    // a mix sample (a second), it waits for nothing.
    static constexpr int mixGoneAfterRounds = 200;

private:
    struct Target
    {
        std::string url, token;
        bool operator== (const Target& other) const { return url == other.url && token == other.token; }
    };

    void run() override;
    bool due (const Target& wanted, double nowMs) const;
    void act (const Target& wanted, double nowMs);
    bool open (const std::string& url, const std::string& token);
    bool publishMicrophone();
    void disconnect();
    void releaseRoom (bool leaveFirst);
    void listenToProducer();

    void pump();
    void keepProcessingCurrent();
    void feedEchoReference();
    void forwardMicrophone();
    void receive (const call::AudioFrame& frame, VoiceBridge::Incoming& stream, StreamResampler& resampler,
                  std::vector<float>& mono, bool isMusic);

    VoiceBridge& bridge;
    call::CallLibrary& library;
    const Clock clock;
    const std::string remoteIdentity;

    std::mutex targetLock;
    Target target;

    Target actedOn;
    double retryAtMs = 0.0;
    std::unique_ptr<call::Room> room;
    std::shared_ptr<call::AudioSource> voiceSource;
    std::unique_ptr<call::AudioProcessingModule> processing;
    bool processingEcho = false;

    FrameCollector microphone, mix;
    juce::int64 micBehindMix = 0;   // mix samples taken whose microphone samples are not taken yet
    int roundsWithoutMix = mixGoneAfterRounds;   // none awaited before the first
    StreamResampler incomingVoice, incomingMusic;
    std::vector<float> fifoReads, voiceMono, musicMono;
    call::AudioFrame frame;
};
} // namespace ln::VoiceChat
