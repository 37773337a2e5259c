#include "voice/VoiceChat.h"

#include "voice/CallFrames.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ln::VoiceChat
{
namespace
{
    constexpr int libraryLogLevel = 3;
    constexpr int fifoReadLength = 1024;
    constexpr int captureTimeoutMs = 20;
    constexpr int stopTimeoutMs = 15000;
    constexpr float audibleMusicLevel = 0.0003f;

    // The library starts once for the process however many rooms use it, and stops with the last.
    std::mutex libraryUsersLock;
    int libraryUsers = 0;

    void useLibrary (call::CallLibrary& library)
    {
        const std::lock_guard<std::mutex> guard (libraryUsersLock);
        if (libraryUsers++ == 0)
            library.initialize (libraryLogLevel);
    }

    void releaseLibrary (call::CallLibrary& library)
    {
        const std::lock_guard<std::mutex> guard (libraryUsersLock);
        if (--libraryUsers == 0)
            library.shutdown();
    }

    bool audible (const std::vector<float>& samples)
    {
        return std::any_of (samples.begin(), samples.end(), [] (float s) { return std::abs (s) > audibleMusicLevel; });
    }

    // Everything the FIFO held when the round began, but no more than MOST, a bounded read at a time;
    // returns how many samples were taken.
    template <typename OnFrame>
    juce::int64 drain (FloatFifo& fifo, double rate, FrameCollector& collector, std::vector<float>& reads,
                       juce::int64 most, OnFrame&& onFrame)
    {
        juce::int64 taken = 0;
        for (auto left = (int) std::min<juce::int64> (fifo.numReady(), most); left > 0;)
        {
            const auto got = fifo.read (reads.data(), std::min (left, fifoReadLength));
            if (got <= 0)
                break;
            collector.add (reads.data(), got, rate, onFrame);
            left -= got;
            taken += got;
        }
        return taken;
    }
} // namespace

Room::Room (VoiceBridge& voiceBridge, call::CallLibrary& callLibrary, Clock clockMs)
    : juce::Thread ("Lumenook voice"),
      bridge (voiceBridge),
      library (callLibrary),
      clock (clockMs ? std::move (clockMs) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); })),
      remoteIdentity (voiceBridge.remoteIdentity.toStdString()),
      fifoReads ((size_t) fifoReadLength),
      frame (emptyCallFrame())
{
    startThread();
}

Room::~Room() { stopThread (stopTimeoutMs); }

void Room::setTarget (std::string url, std::string token)
{
    {
        const std::lock_guard<std::mutex> guard (targetLock);
        target = { std::move (url), std::move (token) };
    }
    notify();
}

void Room::run()
{
    useLibrary (library);
    while (! threadShouldExit())
    {
        const auto wanted = [this] {
            const std::lock_guard<std::mutex> guard (targetLock);
            return target;
        }();
        const auto now = clock();
        if (due (wanted, now))
            act (wanted, now);
        pump();
        wait (roundMs);
    }
    disconnect();
    releaseLibrary (library);
}

bool Room::due (const Target& wanted, double nowMs) const
{
    return ! (wanted == actedOn) || (room != nullptr && room->connectionState() == call::ConnectionState::disconnected)
           || (bridge.voiceState == VoiceBridge::failed && nowMs >= retryAtMs);
}

void Room::act (const Target& wanted, double nowMs)
{
    actedOn = wanted;
    disconnect();
    if (! wanted.url.empty() && ! open (wanted.url, wanted.token))
        retryAtMs = nowMs + retryMs;
}

// Whatever the library throws only means the attempt failed: the room is dropped and tried again later.
bool Room::open (const std::string& url, const std::string& token)
{
    bridge.voiceState = VoiceBridge::connecting;
    room = library.createRoom();
    bool joined = false;
    if (room != nullptr)
    {
        listenToProducer();
        try
        {
            joined = room->connect (url, token, call::RoomOptions { true });
        }
        catch (...)
        {
        }
    }
    if (! joined)
    {
        releaseRoom (false);
        bridge.voiceState = VoiceBridge::failed;
        return false;
    }
    if (! publishMicrophone())
    {
        disconnect();
        bridge.voiceState = VoiceBridge::failed;
        return false;
    }
    bridge.voiceState = VoiceBridge::connected;
    return true;
}

bool Room::publishMicrophone()
{
    try
    {
        const auto participant = room->localParticipant().lock();
        if (participant == nullptr)
            return false;
        auto source = std::make_shared<call::AudioSource> ((int) FrameCollector::callRate, 1, 0);
        participant->publishTrack (call::LocalAudioTrack::createLocalAudioTrack ("voice", source),
                                   call::TrackPublishOptions { call::TrackSource::microphone });
        voiceSource = std::move (source);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void Room::listenToProducer()
{
    room->setOnAudioFrameCallback (
        remoteIdentity, "voice",
        [this] (const call::AudioFrame& f) { receive (f, bridge.incomingA, incomingVoice, voiceMono, false); }, {});
    room->setOnAudioFrameCallback (
        remoteIdentity, "music",
        [this] (const call::AudioFrame& f) { receive (f, bridge.incomingB, incomingMusic, musicMono, true); }, {});
}

// No frame arrives for this room's streams once its callbacks are cleared, so it can go.
void Room::releaseRoom (bool leaveFirst)
{
    if (room == nullptr)
        return;
    room->clearOnAudioFrameCallback (remoteIdentity, "voice");
    room->clearOnAudioFrameCallback (remoteIdentity, "music");
    if (leaveFirst)
    {
        try
        {
            room->disconnect (call::DisconnectReason::clientInitiated);
        }
        catch (...)
        {
        }
    }
    room.reset();
}

void Room::disconnect()
{
    releaseRoom (true);
    voiceSource.reset();
    bridge.remotePresent = false;
    bridge.voiceState = VoiceBridge::idle;
}

// --- Audio

void Room::pump()
{
    keepProcessingCurrent();
    feedEchoReference();
    forwardMicrophone();
    if (room != nullptr)
        bridge.remotePresent = room->remoteParticipant (remoteIdentity).lock() != nullptr;
}

void Room::keepProcessingCurrent()
{
    const bool echo = bridge.echoControl;
    if (processing != nullptr && echo == processingEcho)
        return;
    processing = library.createProcessing ({ echo, true, true, false });
    processingEcho = echo;
}

void Room::feedEchoReference()
{
    const auto taken = drain (bridge.mixOut, bridge.mixRate, mix, fifoReads, std::numeric_limits<juce::int64>::max(),
                              [this] (const float* samples) {
        fillCallFrame (frame, samples);
        if (processing != nullptr)
            processing->processReverseStream (frame);
    });
    micBehindMix = std::min<juce::int64> (micBehindMix + taken, VoiceBridge::fifoCapacity);
    roundsWithoutMix = taken > 0 ? 0 : std::min (roundsWithoutMix + 1, mixGoneAfterRounds);
}

// Frames go through the processing even while they are not sent, so the echo canceller keeps adapting.
// The engine writes a block's microphone before its mix, so a round can find the microphone a block
// ahead of the mix; that block waits for the next round, because the echo canceller takes out only
// an echo whose headphone mix it was given first (on a loop as short as one block, most of the echo).
// While no mix comes (no outputs), the microphone waits for nothing.
void Room::forwardMicrophone()
{
    if (roundsWithoutMix >= mixGoneAfterRounds)
        micBehindMix = bridge.micOut.numReady();
    const auto taken = drain (bridge.micOut, bridge.micRate, microphone, fifoReads, micBehindMix,
                              [this] (const float* samples) {
        fillCallFrame (frame, samples);
        if (processing != nullptr)
            processing->processStream (frame);
        if (voiceSource != nullptr && bridge.sendMicrophone)
            voiceSource->captureFrame (frame, captureTimeoutMs);
    });
    micBehindMix -= taken;
}

// On a library thread, one per stream.
void Room::receive (const call::AudioFrame& incoming, VoiceBridge::Incoming& stream, StreamResampler& resampler,
                    std::vector<float>& mono, bool isMusic)
{
    mixDownToMono (incoming, mono);
    if (isMusic && audible (mono))
        bridge.lastIncomingMusicMs = (juce::int64) clock();
    const auto& converted = resampler.convert (mono.data(), (int) mono.size(), incoming.sampleRate(), bridge.incomingRate);
    stream.fifo.write (converted.data(), (int) converted.size());
}
} // namespace ln::VoiceChat
