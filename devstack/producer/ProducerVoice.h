#pragma once

#include "voice/CallLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace devstack
{

// The producer's side of the voice call: it joins the room as "producer" through the call's own
// room layer, sends speech-like bursts on its "voice" track and a steady tone on "music", and
// records what the artist's "voice" track brings, silence where nothing came, in real time.
// It keeps the room joined on a thread of its own, joining again 2 s after the room is lost.
class ProducerVoice : private juce::Thread
{
public:
    // The token is the room's access right: it goes to the room and nowhere else.
    ProducerVoice (std::string url, std::string token, juce::File recording);
    ~ProducerVoice() override;

    // The next frame of "voice" starts with a click; the time it leaves is printed.
    void click() { clickAsked = true; }
    // What the tracks carry: the test signals below, a speaking voice and a band (SessionSignals.h), or silence.
    enum class Signals { tests, session, off };
    void send (Signals signals) { sending = signals; }

    static constexpr double musicHz = 1500.0;
    static constexpr double voiceHz = 200.0;   // the bursts' fundamental; harmonics up to 800 Hz

    // The signals, sample by sample from the start: bursts of 400 ms every 700 ms, and the tone.
    static float voiceAt (std::int64_t sample);
    static float musicAt (std::int64_t sample);

private:
    void run() override;
    bool join();
    void sendFrames (std::int64_t first);
    void record (const ln::call::AudioFrame& frame);
    void writeRecording();

    const std::string url, token;
    std::unique_ptr<ln::call::Room> room;
    std::shared_ptr<ln::call::AudioSource> voice, music;
    std::atomic<bool> clickAsked { false };
    std::atomic<Signals> sending { Signals::tests };
    std::atomic<bool> artistHeard { false };

    std::mutex heardLock;
    std::vector<std::pair<double, std::vector<int16_t>>> heard;   // arrival time in ms, samples
    std::unique_ptr<juce::AudioFormatWriter> writer;
    double recordingStartMs = 0.0, lastFlushMs = 0.0;
    std::int64_t written = 0;
};

} // namespace devstack
