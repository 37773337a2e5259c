#pragma once

#include "devstack/producer/BeatSource.h"
#include "devstack/producer/OpusFrameEncoder.h"

#include <juce_core/juce_core.h>

#include "engine/Piece.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace devstack
{

enum class BeatFormat { opus, uncompressed, flac };   // RSPO, RSP2, RSPF

// Streams the beat in 20 ms messages at real-time pace on its own thread, against a steady clock
// whose deadlines are absolute, so that pace never drifts. Scheduled commands fall due by beat
// time (milliseconds of beat sent since the latest play) or by bar; they are handed to onDue on
// the streaming thread. Callable from any thread.
class BeatStreamer
{
public:
    static constexpr int messageSamples = 960;   // 20 ms at 48 kHz

    using Send = std::function<void (const juce::MemoryBlock&)>;
    using Due = std::function<void (const juce::String& command)>;

    BeatStreamer (BeatSource source, Tempo tempo, int opusBitrate, Send send, Due onDue);
    ~BeatStreamer();

    void play();
    void stop();   // ends an Opus stream with its end flag, then sends RSBE
    void moveTo (int64_t sample);
    void moveToBar (int32_t bar);
    void stall (int milliseconds);   // sends nothing for that long, then goes on where it stopped
    void restartStream();            // the next Opus message starts a new stream
    void endStream();                // the next Opus message ends the stream, the one after starts one
    void setFormat (BeatFormat);

    void scheduleAtBeatTime (int milliseconds, const juce::String& command);
    void scheduleAtBar (int32_t bar, const juce::String& command);

    bool isPlaying() const;
    int64_t position() const;
    Tempo tempo() const { return beatTempo; }

private:
    struct Scheduled
    {
        bool byBar;
        int64_t when;   // beat milliseconds or a bar
        juce::String command;
    };

    void run();
    juce::MemoryBlock nextMessage (bool last);
    juce::MemoryBlock opusMessage (const ln::Piece& transport, bool last);
    void addPacket (std::vector<juce::MemoryBlock>& packets);
    ln::Piece transportAt (int64_t sample) const;
    std::vector<juce::String> takeDueCommands();

    const BeatSource source;
    const Tempo beatTempo;
    const Send send;
    const Due onDue;
    OpusFrameEncoder encoder;

    mutable std::mutex lock;
    std::condition_variable wake;
    bool playing = false, streamStarted = false, quitting = false, endDue = false;
    BeatFormat format = BeatFormat::opus;
    int64_t playhead = 0;
    int64_t beatMs = 0;   // of beat sent since the latest play
    std::chrono::steady_clock::time_point deadline;
    std::vector<Scheduled> scheduled;
    juce::AudioBuffer<float> frame { 2, messageSamples };

    std::thread thread;   // last: it starts once everything above exists
};

} // namespace devstack
