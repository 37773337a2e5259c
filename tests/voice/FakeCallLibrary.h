#pragma once

// A call library whose rooms do what the test script says and remember what was asked of them, and a
// clock the test moves by hand and can hold the room's thread at.

#include "voice/CallLibrary.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ln::test
{
class FakeCallLibrary;

class FakeRoom final : public call::Room
{
public:
    explicit FakeRoom (FakeCallLibrary& library);
    ~FakeRoom() override;

    void setOnAudioFrameCallback (const std::string& participant, const std::string& track, FrameCallback callback,
                                  const call::AudioStreamOptions&) override;
    void clearOnAudioFrameCallback (const std::string& participant, const std::string& track) override;
    bool connect (const std::string& url, const std::string& token, const call::RoomOptions& options) override;
    call::ConnectionState connectionState() const override { return state; }
    void disconnect (call::DisconnectReason reason) override;
    std::weak_ptr<call::LocalParticipant> localParticipant() override;
    std::weak_ptr<call::RemoteParticipant> remoteParticipant (const std::string& identity) override;

    // As the library's thread would: true when a callback for that track took the frame.
    bool deliver (const std::string& track, const call::AudioFrame& frame);

    std::atomic<call::ConnectionState> state { call::ConnectionState::disconnected };

private:
    FakeCallLibrary& library;
    std::mutex callbackLock;
    std::map<std::string, FrameCallback> callbacks;   // "participant/track"
    std::shared_ptr<call::LocalParticipant> local;
    std::shared_ptr<call::RemoteParticipant> producer;
};

// Records what the processing saw; marks each microphone frame it processed by adding 1 to its samples.
class FakeProcessing final : public call::AudioProcessingModule
{
public:
    FakeProcessing (FakeCallLibrary& library, Options options, int number);
    void processReverseStream (const call::AudioFrame& frame) override;
    void processStream (call::AudioFrame& frame) override;

private:
    FakeCallLibrary& library;
    const Options options;
    const int number;
};

class FakeCallLibrary final : public call::CallLibrary
{
public:
    struct Connect
    {
        std::string url, token;
        bool autoSubscribe = false;
    };
    struct Processed
    {
        int processing;      // which module, counted from 0 in the order they were built
        bool echo;           // the echo control that module was built with
        bool reverse;        // the far-end reference rather than the microphone
        std::vector<int16_t> samples;
    };
    struct Published
    {
        std::string track;
        call::TrackSource source;
        int rate, channels;
    };

    void initialize (int logLevel) override;
    void shutdown() override;
    std::unique_ptr<call::Room> createRoom() override;
    std::unique_ptr<call::AudioProcessingModule> createProcessing (const call::AudioProcessingModule::Options&) override;

    // The script. Connections succeed unless a result is queued.
    void queueConnectResults (std::initializer_list<bool> results);
    std::atomic<bool> connectThrows { false };
    std::atomic<bool> publishThrows { false };
    std::atomic<bool> producerInRoom { false };

    // What happened, in order, as short words: "connect", "clear voice", "disconnect", "destroy" ...
    std::vector<std::string> events();
    std::vector<Connect> connects();
    std::vector<call::AudioProcessingModule::Options> processingsBuilt();
    std::vector<Processed> processed();
    std::vector<std::vector<int16_t>> captured();
    std::vector<Published> published();
    int initializeCount();
    int shutdownCount();
    int lastLogLevel();
    bool everyRoomClearedItsCallbacksBeforeGoing();

    // The room last created and still alive, if any, given to `use` under the library's lock.
    template <typename Use>
    bool withCurrentRoom (Use&& use)
    {
        std::lock_guard<std::mutex> guard (lock);
        return current != nullptr && use (*current);
    }

private:
    friend class FakeRoom;
    friend class FakeProcessing;
    void note (const std::string& event);

    std::mutex lock;
    std::deque<bool> connectResults;
    std::vector<std::string> log;
    std::vector<Connect> connectCalls;
    std::vector<call::AudioProcessingModule::Options> processings;
    std::vector<Processed> frames;
    std::vector<std::vector<int16_t>> capturedFrames;
    std::vector<Published> publishedTracks;
    int initialized = 0, shutDown = 0, logLevel = -1;
    bool roomWentWithCallbacks = false;
    FakeRoom* current = nullptr;
};

// Milliseconds the test sets. The room reads it once a round, so reads count rounds; while held, the
// room's thread waits in its read, between two rounds.
class TestClock
{
public:
    double read();
    void set (double ms);
    void hold();
    void release();
    // Waits until the room has read the clock `rounds` more times; false if that took over 20 s.
    bool waitRounds (int rounds);
    // Waits until the room's thread is waiting in a read while held.
    bool waitUntilHeld();

private:
    std::mutex lock;
    std::condition_variable changed;
    double now = 0.0;
    long reads = 0;
    bool held = false;
    bool waiting = false;
};

call::AudioFrame frameOf (std::vector<int16_t> samples, int channels, int rate = 48000);

// Polls the condition every millisecond for up to 20 s.
bool eventually (const std::function<bool()>& condition);
} // namespace ln::test
