/*
 * Keeps a voice call going from one thread that works in 10 ms steps. Each pass joins the room if
 * there is none, sends one frame on each of the two tracks, then writes what the artist sent to a
 * WAV file. Incoming audio takes the other direction: the room's callback only queues it with its
 * arrival time under a lock, and the next pass takes the queue and places it on the recording's
 * timeline. Control from outside comes through atomics that the thread reads once a frame.
 */
#include "devstack/producer/ProducerVoice.h"

#include "devstack/producer/SessionSignals.h"

#include "voice/JanusCall.h"

#include <cmath>
#include <iostream>

namespace devstack
{

namespace
{
constexpr int rate = 48000;
constexpr int frameSamples = 480;
// 19200 samples of burst in a period of 33600, so 14400 samples of silence follow each burst.
constexpr int burstSamples = rate * 400 / 1000;
constexpr int burstPeriod = rate * 700 / 1000;
constexpr int clickSamples = 24;
constexpr double rejoinAfterMs = 2000.0;
// What arrives this late still lands where it belongs; beyond it, the gap is written as silence.
constexpr int recordingLagSamples = rate / 10;

double sine (double hz, std::int64_t sample)
{
    return std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) sample / rate);
}

// The signal is asked by absolute sample number, so consecutive frames join without a jump in
// phase. It must stay within -1 to 1, or the cast to 16 bits overflows; 0.3 becomes 9830.
ln::call::AudioFrame frameOf (float (*signal) (std::int64_t), std::int64_t first)
{
    std::vector<int16_t> samples (frameSamples);
    for (int i = 0; i < frameSamples; ++i)
        samples[(size_t) i] = (int16_t) std::lround (signal (first + i) * 32767.0f);
    return { std::move (samples), rate, 1, frameSamples };
}

// Half a millisecond of a constant level at the very start of the frame, then 456 zeros, so the
// click's onset is the frame's first sample.
ln::call::AudioFrame clickFrame()
{
    std::vector<int16_t> samples (frameSamples, 0);
    std::fill (samples.begin(), samples.begin() + clickSamples, (int16_t) 29000);
    return { std::move (samples), rate, 1, frameSamples };
}

// Returns null when no recording is wanted, and the rest of the code takes a null writer as that.
std::unique_ptr<juce::AudioFormatWriter> writerFor (const juce::File& file)
{
    if (file == juce::File())
        return nullptr;
    // A FileOutputStream opens an existing file at its end, so an old recording would otherwise
    // stay in front of the new one.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    // The writer owns the stream from here on; without a writer the unique_ptr still deletes it.
    if (writer != nullptr)
        stream.release();
    return writer;
}

float silenceAt (std::int64_t) { return 0.0f; }

void say (const juce::String& line) { std::cerr << "lumenook-producer: " << line << std::endl; }
} // namespace

// The writer is made before the thread starts, so a file that can't be opened throws with no
// thread running.
ProducerVoice::ProducerVoice (std::string roomUrl, std::string roomToken, juce::File recording)
    : juce::Thread ("producer voice"), url (std::move (roomUrl)), token (std::move (roomToken)),
      writer (writerFor (recording))
{
    startThread();
}

ProducerVoice::~ProducerVoice()
{
    stopThread (10000);
}

float ProducerVoice::voiceAt (std::int64_t sample)
{
    const auto inPeriod = sample % burstPeriod;
    if (inPeriod >= burstSamples)
        return 0.0f;
    // Half a sine over the burst, zero at both ends, so bursts start and stop without a click of
    // their own.
    const auto envelope = std::sin (juce::MathConstants<double>::pi * (double) inPeriod / burstSamples);
    double harmonics = 0.0;
    for (int k = 1; k <= 4; ++k)
        harmonics += sine (voiceHz * k, sample) / k;
    // 1 + 1/2 + 1/3 + 1/4 is about 2.083, so dividing by 2.09 keeps the peak below 0.3.
    return (float) (0.3 * envelope * harmonics / 2.09);
}

float ProducerVoice::musicAt (std::int64_t sample)
{
    return (float) (0.2 * sine (musicHz, sample));
}

void ProducerVoice::run()
{
    ln::call::initializeJanusCalls (3);
    recordingStartMs = juce::Time::getMillisecondCounterHiRes();
    // What arrives at a moment is written a fixed lag earlier: sample N arrived at this time + N / 48 + the lag.
    if (writer != nullptr)
        std::cout << "voice recording from unix_ms " << juce::Time::currentTimeMillis() << " lag_ms "
                  << recordingLagSamples * 1000 / rate << std::endl;
    auto nextFrameMs = recordingStartMs;
    // Makes the first pass join at once instead of waiting out the rejoin interval.
    double lastJoinMs = -rejoinAfterMs;
    bool joined = false;

    for (std::int64_t first = 0; ! threadShouldExit(); first += frameSamples)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const bool lost = room == nullptr || room->connectionState() == ln::call::ConnectionState::disconnected;
        // The interval runs from the start of the last attempt, not from the loss: failed attempts
        // are spaced by 2 s, while a room lost after a long call is joined again on the next pass.
        if (lost && now - lastJoinMs >= rejoinAfterMs)
        {
            lastJoinMs = now;
            if (joined)
                say ("voice chat lost; joining again");
            joined = join();
            if (joined)
                say ("voice chat joined as producer");
        }
        sendFrames (first);
        writeRecording();

        // The deadline advances by a fixed step, so a slow pass is made up by shorter waits and
        // the average rate holds. The clamp to zero matters because a negative timeout makes the
        // thread wait without end.
        nextFrameMs += 10.0;
        wait (juce::jmax (0, (int) (nextFrameMs - juce::Time::getMillisecondCounterHiRes())));
    }

    room.reset();
    if (writer != nullptr)
        writer->flush();
    ln::call::shutdownJanusCalls();
}

// Clears the sources first and sets them only once both tracks are published, so sendFrames stays
// idle after a failure at any step.
bool ProducerVoice::join()
{
    voice = music = nullptr;
    room = ln::call::createJanusRoom();
    room->setOnAudioFrameCallback ("artist", "voice", [this] (const ln::call::AudioFrame& frame) { record (frame); }, {});
    ln::call::RoomOptions options;
    options.identity = "producer";
    if (! room->connect (url, token, options))
        return false;

    auto voiceSource = std::make_shared<ln::call::AudioSource> (rate, 1, 0);
    auto musicSource = std::make_shared<ln::call::AudioSource> (rate, 1, 0);
    try
    {
        room->localParticipant().lock()->publishTracks (
            { ln::call::LocalAudioTrack::createLocalAudioTrack ("voice", voiceSource),
              ln::call::LocalAudioTrack::createLocalAudioTrack ("music", musicSource) },
            { ln::call::TrackSource::microphone });
    }
    catch (const std::exception&)
    {
        // The run loop retries only when the room is disconnected; left connected, it would stay
        // without tracks.
        room->disconnect (ln::call::DisconnectReason::clientInitiated);
        return false;
    }
    voice = voiceSource;
    music = musicSource;
    return true;
}

void ProducerVoice::sendFrames (std::int64_t first)
{
    // Returning before the click flag is read keeps a requested click pending until the tracks
    // exist.
    if (voice == nullptr || music == nullptr)
        return;
    const auto signals = sending.load();
    const auto pick = [signals] (float (*test) (std::int64_t), float (*session) (std::int64_t)) {
        return signals == Signals::tests ? test : signals == Signals::session ? session : silenceAt;
    };
    // The exchange clears the request as it reads it, so several requests before one frame give a
    // single click, which replaces the whole voice frame whatever signal is chosen.
    if (clickAsked.exchange (false))
    {
        voice->captureFrame (clickFrame(), 20);
        std::cout << "voice click at unix_ms " << juce::Time::currentTimeMillis() << std::endl;
    }
    else
    {
        voice->captureFrame (frameOf (pick (voiceAt, speechAt), first), 20);
    }
    music->captureFrame (frameOf (pick (musicAt, bandAt), first), 20);
}

void ProducerVoice::record (const ln::call::AudioFrame& frame)
{
    if (! artistHeard.exchange (true))
        std::cout << "voice from the artist arrived" << std::endl;
    const auto* samples = frame.data();
    std::lock_guard<std::mutex> guard (heardLock);
    heard.push_back ({ juce::Time::getMillisecondCounterHiRes(),
                       { samples, samples + frame.samplesPerChannel() * frame.numChannels() } });
}

void ProducerVoice::writeRecording()
{
    if (writer == nullptr)
        return;
    std::vector<std::pair<double, std::vector<int16_t>>> arrived;
    {
        std::lock_guard<std::mutex> guard (heardLock);
        arrived.swap (heard);
    }

    const auto samplesAt = [this] (double ms) { return (std::int64_t) ((ms - recordingStartMs) * rate / 1000.0); };
    // Does nothing when the file has already reached the given position, so the written count
    // never goes back.
    const auto silenceUpTo = [this] (std::int64_t end)
    {
        juce::AudioBuffer<float> silence (1, (int) juce::jmax<std::int64_t> (0, end - written));
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
        written += silence.getNumSamples();
    };

    for (const auto& [arrivedMs, samples] : arrived)
    {
        // The frame ends at its arrival less the lag: 480 samples arriving at 1000 ms start at
        // 48000 - 480 - 4800 = 42720. If the file is already past that, they follow on directly.
        silenceUpTo (samplesAt (arrivedMs) - (std::int64_t) samples.size() - recordingLagSamples);
        juce::AudioBuffer<float> audio (1, (int) samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            audio.setSample (0, (int) i, samples[i] / 32768.0f);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        written += audio.getNumSamples();
    }
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // Keeps the file growing while nothing arrives, but leaves the last 100 ms open for late
    // frames.
    silenceUpTo (samplesAt (now) - recordingLagSamples);
    // Readers see the recording as it grows.
    if (now - lastFlushMs >= 500.0)
    {
        writer->flush();
        lastFlushMs = now;
    }
}

} // namespace devstack
