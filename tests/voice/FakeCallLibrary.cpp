/*
 * Stands in for the call library in tests: rooms, tracks and audio processing do no real work and
 * record what was asked of them. The fakes hold a reference to one FakeCallLibrary and write into
 * it, so it must outlive them. Code under test may call from its own threads, so the records are
 * guarded by the library's lock and handed out as copies. A TestClock lets a test set the time and
 * stop a thread at its next clock reading.
 */
#include "tests/voice/FakeCallLibrary.h"

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <thread>

namespace ln::test
{
namespace
{
    // The value comes in by reference so that the copy is made after the lock is taken. Passed by
    // value, it would be copied unguarded before the call.
    template <typename T>
    T copied (std::mutex& lock, const T& value)
    {
        std::lock_guard<std::mutex> guard (lock);
        return value;
    }

    std::string key (const std::string& participant, const std::string& track) { return participant + "/" + track; }

    class FakeLocalParticipant final : public call::LocalParticipant
    {
    public:
        explicit FakeLocalParticipant (FakeCallLibrary& lib, std::function<void (FakeCallLibrary::Published)> noteTrack,
                                       std::function<void (std::vector<int16_t>)> noteFrame)
            : library (lib), published (std::move (noteTrack)), captured (std::move (noteFrame))
        {
        }

        void publishTrack (std::shared_ptr<call::LocalAudioTrack> track, const call::TrackPublishOptions& options) override
        {
            // Throws before anything is recorded, so a failed publish leaves no trace in
            // published().
            if (library.publishThrows)
                throw std::runtime_error ("the track could not be sent");
            const auto& source = track->source();
            published ({ track->name(), options.source, source->sampleRate(), source->numChannels() });
            // The sink keeps its own copy of the function, so it does not depend on this
            // participant staying alive. The samples are copied as well: all channels,
            // samplesPerChannel times numChannels values.
            source->setSink ([noteFrame = captured] (const call::AudioFrame& frame) {
                noteFrame ({ frame.data(), frame.data() + frame.samplesPerChannel() * frame.numChannels() });
            });
        }

    private:
        FakeCallLibrary& library;
        std::function<void (FakeCallLibrary::Published)> published;
        std::function<void (std::vector<int16_t>)> captured;
    };

    class FakeRemoteParticipant final : public call::RemoteParticipant
    {
    public:
        std::string identity() const override { return "producer"; }
    };
} // namespace

// --- FakeRoom

FakeRoom::FakeRoom (FakeCallLibrary& lib)
    : library (lib),
      local (std::make_shared<FakeLocalParticipant> (
          lib,
          [&lib] (FakeCallLibrary::Published p) {
              std::lock_guard<std::mutex> guard (lib.lock);
              lib.publishedTracks.push_back (p);
          },
          [&lib] (std::vector<int16_t> samples) {
              std::lock_guard<std::mutex> guard (lib.lock);
              lib.capturedFrames.push_back (std::move (samples));
          })),
      producer (std::make_shared<FakeRemoteParticipant>())
{
    std::lock_guard<std::mutex> guard (library.lock);
    // The newest room becomes the one tests reach through current.
    library.current = this;
}

FakeRoom::~FakeRoom()
{
    // The two locks are taken one after the other, not nested. deliver() runs callbacks while
    // holding callbackLock, and a callback may reach the library's lock, so nesting them the other
    // way round could deadlock.
    bool callbacksLeft = false;
    {
        std::lock_guard<std::mutex> guard (callbackLock);
        callbacksLeft = ! callbacks.empty();
    }
    std::lock_guard<std::mutex> guard (library.lock);
    // Once true it stays true, so one room that went with callbacks still set is remembered
    // however many follow it.
    library.roomWentWithCallbacks |= callbacksLeft;
    library.log.push_back ("destroy");
    // A replacement room may already have registered itself; then current must keep pointing to
    // that one.
    if (library.current == this)
        library.current = nullptr;
}

void FakeRoom::setOnAudioFrameCallback (const std::string& participant, const std::string& track,
                                        FrameCallback callback, const call::AudioStreamOptions&)
{
    {
        std::lock_guard<std::mutex> guard (callbackLock);
        callbacks[key (participant, track)] = std::move (callback);
    }
    library.note ("listen " + key (participant, track));
}

void FakeRoom::clearOnAudioFrameCallback (const std::string& participant, const std::string& track)
{
    {
        // Waits for a delivery in progress, so once this returns the callback is not running and
        // will not be called again.
        std::lock_guard<std::mutex> guard (callbackLock);
        callbacks.erase (key (participant, track));
    }
    library.note ("clear " + key (participant, track));
}

bool FakeRoom::connect (const std::string& url, const std::string& token, const call::RoomOptions& options)
{
    bool result = true;
    {
        std::lock_guard<std::mutex> guard (library.lock);
        library.connectCalls.push_back ({ url, token, options.autoSubscribe });
        library.log.push_back ("connect");
        // Queued results are used up in order, and with none left a connect succeeds.
        if (! library.connectResults.empty())
        {
            result = library.connectResults.front();
            library.connectResults.pop_front();
        }
    }
    // The attempt is already logged and its queued result used up by now, and state is left as it
    // was. The lock is released before throwing.
    if (library.connectThrows)
        throw std::runtime_error ("no such room");
    state = result ? call::ConnectionState::connected : call::ConnectionState::disconnected;
    return result;
}

void FakeRoom::disconnect (call::DisconnectReason reason)
{
    state = call::ConnectionState::disconnected;
    library.note (reason == call::DisconnectReason::clientInitiated ? "disconnect" : "disconnect (other reason)");
}

std::weak_ptr<call::LocalParticipant> FakeRoom::localParticipant()
{
    // Before connecting and after a disconnect this gives an empty weak pointer, whose lock()
    // returns null.
    return state == call::ConnectionState::connected ? local : nullptr;
}

std::weak_ptr<call::RemoteParticipant> FakeRoom::remoteParticipant (const std::string& identity)
{
    const bool here = state == call::ConnectionState::connected && library.producerInRoom && identity == "producer";
    return here ? producer : nullptr;
}

// Plays the producer's side: hands a frame to the listener for that track on the calling thread,
// or returns false if there is none. callbackLock is held during the callback, so a callback that
// sets or clears callbacks on this room would deadlock.
bool FakeRoom::deliver (const std::string& track, const call::AudioFrame& frame)
{
    std::lock_guard<std::mutex> guard (callbackLock);
    const auto found = callbacks.find (key ("producer", track));
    if (found == callbacks.end())
        return false;
    found->second (frame);
    return true;
}

// --- FakeProcessing

FakeProcessing::FakeProcessing (FakeCallLibrary& lib, Options built, int n) : library (lib), options (built), number (n) {}

void FakeProcessing::processReverseStream (const call::AudioFrame& frame)
{
    std::lock_guard<std::mutex> guard (library.lock);
    library.frames.push_back ({ number, options.echoCancellation, true,
                                { frame.data(), frame.data() + frame.samplesPerChannel() } });
}

void FakeProcessing::processStream (call::AudioFrame& frame)
{
    {
        // The samples are recorded before they are changed below, so processed() shows the input.
        std::lock_guard<std::mutex> guard (library.lock);
        library.frames.push_back ({ number, options.echoCancellation, false,
                                    { frame.data(), frame.data() + frame.samplesPerChannel() } });
    }
    // Adding 1 marks the frame as processed: a sample of 1234 leaves as 1235, which a test can
    // recognise further on.
    for (int i = 0; i < frame.samplesPerChannel(); ++i)
        frame.data()[i] = (int16_t) (frame.data()[i] + 1);
}

// --- FakeCallLibrary

void FakeCallLibrary::initialize (int level)
{
    std::lock_guard<std::mutex> guard (lock);
    ++initialized;
    logLevel = level;
}

void FakeCallLibrary::shutdown()
{
    std::lock_guard<std::mutex> guard (lock);
    ++shutDown;
}

std::unique_ptr<call::Room> FakeCallLibrary::createRoom() { return std::make_unique<FakeRoom> (*this); }

std::unique_ptr<call::AudioProcessingModule>
    FakeCallLibrary::createProcessing (const call::AudioProcessingModule::Options& options)
{
    std::lock_guard<std::mutex> guard (lock);
    processings.push_back (options);
    // The number is this module's index in processingsBuilt(), starting at 0, and ties each
    // recorded frame to the module that handled it.
    return std::make_unique<FakeProcessing> (*this, options, (int) processings.size() - 1);
}

// Adds behind results still waiting. After { false, true } the first connect fails, the second
// succeeds, and later ones succeed by default.
void FakeCallLibrary::queueConnectResults (std::initializer_list<bool> results)
{
    std::lock_guard<std::mutex> guard (lock);
    connectResults.insert (connectResults.end(), results);
}

void FakeCallLibrary::note (const std::string& event)
{
    std::lock_guard<std::mutex> guard (lock);
    log.push_back (event);
}

std::vector<std::string> FakeCallLibrary::events() { return copied (lock, log); }
std::vector<FakeCallLibrary::Connect> FakeCallLibrary::connects() { return copied (lock, connectCalls); }
std::vector<call::AudioProcessingModule::Options> FakeCallLibrary::processingsBuilt() { return copied (lock, processings); }
std::vector<FakeCallLibrary::Processed> FakeCallLibrary::processed() { return copied (lock, frames); }
std::vector<std::vector<int16_t>> FakeCallLibrary::captured() { return copied (lock, capturedFrames); }
std::vector<FakeCallLibrary::Published> FakeCallLibrary::published() { return copied (lock, publishedTracks); }
int FakeCallLibrary::initializeCount() { return copied (lock, initialized); }
int FakeCallLibrary::shutdownCount() { return copied (lock, shutDown); }
int FakeCallLibrary::lastLogLevel() { return copied (lock, logLevel); }

bool FakeCallLibrary::everyRoomClearedItsCallbacksBeforeGoing()
{
    std::lock_guard<std::mutex> guard (lock);
    return ! roomWentWithCallbacks;
}

// --- TestClock

double TestClock::read()
{
    // Counts the reading first and wakes those in waitRounds() and waitUntilHeld(), then blocks
    // while the clock is held. The wait gives up the lock, so set() and release() can still run.
    // The time is read after the wait, so a held reader returns the value set in the meantime.
    std::unique_lock<std::mutex> guard (lock);
    ++reads;
    waiting = held;
    changed.notify_all();
    changed.wait (guard, [this] { return ! held; });
    waiting = false;
    return now;
}

void TestClock::set (double ms)
{
    std::lock_guard<std::mutex> guard (lock);
    now = ms;
}

// Stops nobody at once: a thread is caught at its next read(), which waitUntilHeld() waits for.
void TestClock::hold()
{
    std::lock_guard<std::mutex> guard (lock);
    held = true;
}

void TestClock::release()
{
    std::lock_guard<std::mutex> guard (lock);
    held = false;
    changed.notify_all();
}

bool TestClock::waitRounds (int rounds)
{
    std::unique_lock<std::mutex> guard (lock);
    // Counted from the readings made so far: after 5 readings, asking for 2 rounds waits for the
    // 7th. It gives up with false after 20 seconds.
    const auto until = reads + rounds;
    return changed.wait_for (guard, std::chrono::seconds (20), [&] { return reads >= until; });
}

bool TestClock::waitUntilHeld()
{
    std::unique_lock<std::mutex> guard (lock);
    return changed.wait_for (guard, std::chrono::seconds (20), [this] { return waiting; });
}

call::AudioFrame frameOf (std::vector<int16_t> samples, int channels, int rate)
{
    // Worked out before the samples are moved away, when their size is still known. 960 samples in
    // 2 channels make 480 per channel; channels must not be 0.
    const auto perChannel = (int) samples.size() / channels;
    return { std::move (samples), rate, channels, perChannel };
}

// Checks the condition at least once, on the calling thread, then about every millisecond for up
// to 20 seconds. The long limit costs time only when a test fails.
bool eventually (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace ln::test
