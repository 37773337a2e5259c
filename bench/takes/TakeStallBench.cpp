// A take through a stalled message thread: the engine runs in real time with 64-frame buffers on a
// thread of its own, the beat arrives on another (as over UDP), and the message thread, which drains
// the take tap into pieces and hands them to the take file writer, is blocked for several seconds in
// the middle of the take. Prints how many sung samples are missing from the pieces (what the producer
// gets) or from the take's files on disk, and the longest the message thread spent in the writer.
//
// take-stall-bench [--stall SECONDS] [--folder DIR]

#include "engine/PieceCutter.h"
#include "takes/TakeFileWriter.h"
#include "tests/support/EngineScenario.h"
#include "tests/support/FixedRateDevice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double rate = 48000.0;
constexpr int blockLength = 64;
constexpr int beatPieceLength = 960;
constexpr double beatAheadSeconds = 1.0;
constexpr auto tick = std::chrono::milliseconds (50);
constexpr double secondsBeforeStall = 2.0;
constexpr double secondsAfterStall = 3.0;

double secondsSince (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

// The audio device: one 64-frame callback every 1.33 ms of wall-clock time, catching up when late.
class AudioThread
{
public:
    explicit AudioThread (Engine& e) : engine (e), input (1, blockLength), output (2, blockLength)
    {
        for (int i = 0; i < blockLength; ++i)
            input.setSample (0, i, 0.25f * (float) std::sin (0.03 * i));
        worker = std::thread ([this] { run(); });
    }
    ~AudioThread()
    {
        stop = true;
        worker.join();
    }

private:
    void run()
    {
        const auto period = std::chrono::duration<double> (blockLength / rate);
        auto next = Clock::now();
        while (! stop)
        {
            engine.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 1, output.getArrayOfWritePointers(),
                                                     2, blockLength, {});
            next += std::chrono::duration_cast<Clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    Engine& engine;
    juce::AudioBuffer<float> input, output;
    std::atomic<bool> stop { false };
    std::thread worker;
};

// The beat, kept a second ahead of what plays, from a thread that never stalls.
class BeatFeeder
{
public:
    explicit BeatFeeder (Engine& e) : engine (e), worker ([this] { run(); }) {}
    ~BeatFeeder()
    {
        stop = true;
        worker.join();
    }

private:
    void run()
    {
        int64_t next = 0;
        while (! stop)
        {
            auto& beat = engine.beatBuffer;
            while (beat.numBuffered() < (int) (rate * (beat.cushionSeconds() + beatAheadSeconds)))
            {
                const auto piece = ln::test::beatPiece (next, beatPieceLength);
                beat.push (piece, ln::test::onTimeArrivalMs (piece));
                next += beatPieceLength;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    Engine& engine;
    std::atomic<bool> stop { false };
    std::thread worker;
};

// The message thread's share: the controller tick drains the tap into pieces, which go to the writer.
struct Take
{
    explicit Take (Engine& e, const juce::File& folder) : engine (e)
    {
        writer.setDestination (folder, {});
        cutter.onPiece = [this] (ln::Piece&& piece) { receive (std::move (piece)); };
    }

    void drain()
    {
        while (engine.takeTap.read (block))
        {
            read += block.numSamples;
            cutter.feed (block);
        }
    }

    void finish()
    {
        drain();
        cutter.finish();
        timed ([this] { writer.close (true); });
        writer.waitUntilWritten();
    }

    void receive (ln::Piece&& piece)
    {
        piece.take = 1;
        cut += piece.audio.getNumSamples();
        if (cut == piece.audio.getNumSamples())
            firstSample = piece.startSample;
        endSample = piece.startSample + piece.audio.getNumSamples();
        timed ([&] {
            if (! writer.continues (piece))
                writer.open (piece, false);
            writer.write (piece);
        });
    }

    template <typename Work>
    void timed (Work&& work)
    {
        const auto start = Clock::now();
        work();
        longestMs = std::max (longestMs, std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }

    int64_t samplesOnDisk()
    {
        int64_t total = 0;
        for (const auto& description : writer.descriptionsWritten())
        {
            std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (
                new juce::FileInputStream (description.withFileExtension ("wav")), true));
            total += reader != nullptr ? reader->lengthInSamples : 0;
        }
        return total;
    }

    Engine& engine;
    ln::TakeFileWriter writer;
    ln::PieceCutter cutter { rate };
    ln::TakeTap::Block block;
    int64_t read = 0, cut = 0;
    int64_t firstSample = 0, endSample = 0;   // of the pieces: the beat played throughout, so all between was sung
    double longestMs = 0.0;
};

int refuse (const char* why)
{
    std::fprintf (stderr, "take-stall-bench: %s\n", why);
    return 1;
}

double argument (int argc, char** argv, const char* name, double otherwise)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == name)
            return juce::String (argv[i + 1]).getDoubleValue();
    return otherwise;
}
} // namespace

int main (int argc, char** argv)
{
    const auto stallSeconds = argument (argc, argv, "--stall", 5.0);
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("take-stall-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == "--folder")
            folder = juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]));
    if (stallSeconds <= 0.0)
        return refuse ("the stall must last some time");

    ln::VoiceBridge bridge { "producer" };
    Engine engine { bridge };
    ln::test::FixedRateDevice device { rate };
    engine.audioDeviceAboutToStart (&device);
    engine.countInOn = false;
    engine.metronomeOn = false;

    Take take { engine, folder };
    const auto started = Clock::now();
    {
        BeatFeeder feeder { engine };
        AudioThread audio { engine };
        while (! engine.beatBuffer.playing && secondsSince (started) < 10.0)
            std::this_thread::sleep_for (tick);
        engine.recording = true;

        const auto takeStart = Clock::now();
        auto stalled = false;
        while (secondsSince (takeStart) < secondsBeforeStall + stallSeconds + secondsAfterStall)
        {
            take.drain();
            if (! stalled && secondsSince (takeStart) >= secondsBeforeStall)
            {
                stalled = true;
                std::this_thread::sleep_for (std::chrono::duration<double> (stallSeconds));
            }
            std::this_thread::sleep_for (tick);
        }
        engine.recording = false;
        std::this_thread::sleep_for (tick);
    }
    take.finish();
    const auto runSeconds = secondsSince (started);

    const auto sung = std::max (take.endSample - take.firstSample, take.read + engine.takeTap.droppedSamples());
    const auto onDisk = take.samplesOnDisk();
    folder.deleteRecursively();

    if (engine.beatBuffer.cutOuts > 0)
        return refuse ("the beat ran dry, so the take has a gap by design: the machine is too busy for this run");
    if (sung <= 0)
        return refuse ("nothing was sung");
    const auto lost = std::max (sung - take.cut, sung - onDisk);
    if (lost < 0 || lost > sung)
        return refuse ("more samples came out than were sung");
    if (take.longestMs < 0.0 || take.longestMs > runSeconds * 1000.0)
        return refuse ("the longest wait is outside the run");

    std::printf ("sung %lld samples; %lld in pieces, %lld on disk; the tap dropped %lld runs\n", (long long) sung,
                 (long long) take.cut, (long long) onDisk, (long long) engine.takeTap.droppedRuns());
    std::printf ("metric take.stall_lost_samples %lld samples\n", (long long) lost);
    std::printf ("metric take.message_thread_max_block_ms %.3f ms\n", take.longestMs);
    return 0;
}
