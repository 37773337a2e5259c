/*
 * Sends the beat from one thread, a message each time the deadline passes, while the public
 * methods steer it by changing state under a single mutex. A message is rendered at the playhead,
 * encoded in the current format and sent, and then the commands that fell due are handed out. send
 * runs with the mutex held, so it must not call a method here that locks; onDue runs with it
 * released, so it may. stop sends the closing messages itself, on its caller's thread.
 */
#include "devstack/producer/BeatStreamer.h"

#include "engine/BeatMessage.h"
#include "relay/BinaryMessages.h"

#include <algorithm>
#include <utility>

namespace devstack
{

namespace
{
    // Has to agree with messageSamples (960 / 48000 s) and with the 20 that nextMessage adds to
    // beatMs, or pace and beat time part from the audio.
    constexpr auto messageDuration = std::chrono::milliseconds (20);
}

BeatStreamer::BeatStreamer (BeatSource sourceToUse, Tempo tempoToUse, int opusBitrate, Send sendToUse, Due dueToUse)
    : source (std::move (sourceToUse)), beatTempo (tempoToUse), send (std::move (sendToUse)), onDue (std::move (dueToUse)),
      encoder (opusBitrate)
{
    thread = std::thread ([this] { run(); });
}

BeatStreamer::~BeatStreamer()
{
    {
        // Set under the lock, so the thread cannot test the flag, miss the change and then sleep
        // through the wake. The join also waits for an onDue call in progress, so the streaming
        // thread itself must not destroy this object.
        const std::scoped_lock held (lock);
        quitting = true;
    }
    wake.notify_all();
    thread.join();
}

void BeatStreamer::play()
{
    {
        const std::scoped_lock held (lock);
        // A second play changes nothing, so beat time keeps counting from the first.
        if (playing)
            return;
        playing = true;
        streamStarted = false;
        beatMs = 0;
        // The first message is due at once, and time spent stopped is not caught up. The playhead
        // stays where it was.
        deadline = std::chrono::steady_clock::now();
    }
    wake.notify_all();
}

void BeatStreamer::stop()
{
    const std::scoped_lock held (lock);
    // Stopping a beat that is not playing sends nothing, not even the end message.
    if (! std::exchange (playing, false))
        return;
    // Sent under the lock, so nothing of the streaming thread can come between them.
    if (format == BeatFormat::opus)
        send (nextMessage (true));
    send (ln::wire::beatEnd());
}

void BeatStreamer::moveTo (int64_t sample)
{
    const std::scoped_lock held (lock);
    playhead = std::max<int64_t> (0, sample);
}

void BeatStreamer::moveToBar (int32_t bar) { moveTo (beatTempo.sampleAtBar (bar)); }

void BeatStreamer::stall (int milliseconds)
{
    const std::scoped_lock held (lock);
    // The thread may still wake at the old deadline; it then finds the new one ahead and waits
    // again. A stall while stopped is lost, because play sets the deadline anew.
    deadline += std::chrono::milliseconds (milliseconds);
}

void BeatStreamer::restartStream()
{
    const std::scoped_lock held (lock);
    streamStarted = false;
}

void BeatStreamer::endStream()
{
    const std::scoped_lock held (lock);
    // Without an open stream there is nothing to end, and the request is dropped.
    endDue = streamStarted;
}

void BeatStreamer::setFormat (BeatFormat newFormat)
{
    const std::scoped_lock held (lock);
    if (std::exchange (format, newFormat) != newFormat)
        streamStarted = false;
}

void BeatStreamer::scheduleAtBeatTime (int milliseconds, const juce::String& command)
{
    const std::scoped_lock held (lock);
    scheduled.push_back ({ false, milliseconds, command });
}

void BeatStreamer::scheduleAtBar (int32_t bar, const juce::String& command)
{
    const std::scoped_lock held (lock);
    scheduled.push_back ({ true, bar, command });
}

bool BeatStreamer::isPlaying() const
{
    const std::scoped_lock held (lock);
    return playing;
}

int64_t BeatStreamer::position() const
{
    const std::scoped_lock held (lock);
    return playhead;
}

void BeatStreamer::run()
{
    std::unique_lock held (lock);
    while (! quitting)
    {
        if (! playing)
        {
            wake.wait (held);
            continue;
        }
        // Checked again after every wake: a stall moves the deadline while the thread waits.
        if (std::chrono::steady_clock::now() < deadline)
        {
            wake.wait_until (held, deadline);
            continue;
        }

        // Counted from the old deadline and not from now, so a late wake does not add up: due at
        // 100 ms and sent at 103 ms, the next is still due at 120 ms.
        deadline += messageDuration;
        send (nextMessage (std::exchange (endDue, false)));
        const auto due = takeDueCommands();
        // Released so that a command may call back into this object; the due commands were copied
        // out first.
        held.unlock();
        for (const auto& command : due)
            onDue (command);
        held.lock();
    }
}

ln::Piece BeatStreamer::transportAt (int64_t sample) const
{
    ln::Piece transport;
    transport.startSample = sample;
    transport.startPpq = beatTempo.ppqAt (sample);
    transport.bar = beatTempo.barAt (sample);
    transport.bpm = beatTempo.bpm;
    transport.numerator = beatTempo.numerator;
    transport.denominator = beatTempo.denominator;
    transport.sampleRate = timelineRate;
    return transport;
}

// The next 20 ms of the beat, in the chosen format. Called with the lock held.
juce::MemoryBlock BeatStreamer::nextMessage (bool last)
{
    // Taken before the playhead moves, so the message names the position of its own first sample.
    auto piece = transportAt (playhead);
    source.render (playhead, beatTempo, frame);
    playhead += messageSamples;
    beatMs += 20;

    if (format == BeatFormat::opus)
        return opusMessage (piece, last);
    piece.audio.makeCopyOf (frame);
    return format == BeatFormat::flac ? ln::writeFlacMessage (piece) : ln::writeUncompressedMessage (piece);
}

juce::MemoryBlock BeatStreamer::opusMessage (const ln::Piece& transport, bool last)
{
    uint8_t flags = 0;
    // Marks the stream as started and tells whether it already was. The encoder is reset with the
    // start flag, so that no state of the earlier stream reaches the new one.
    if (! std::exchange (streamStarted, true))
    {
        encoder.reset();
        flags |= ln::OpusBeatMessage::startFlag;
    }
    std::vector<juce::MemoryBlock> packets;
    addPacket (packets);
    if (last)
    {
        // One more frame of silence pushes the encoder's lookahead out, so the stretch is whole.
        flags |= ln::OpusBeatMessage::endFlag;
        // The silence is extra: the playhead does not count it, and the next render overwrites the
        // frame.
        frame.clear();
        addPacket (packets);
        streamStarted = false;
    }
    return ln::writeOpusBeatMessage (transport, messageSamples, flags, (int16_t) encoder.lookahead(), packets);
}

// Encodes the frame; a packet the encoder fails on is left out, never sent empty.
void BeatStreamer::addPacket (std::vector<juce::MemoryBlock>& packets)
{
    if (auto packet = encoder.encode (frame, 0, messageSamples); packet.getSize() > 0)
        packets.push_back (std::move (packet));
}

std::vector<juce::String> BeatStreamer::takeDueCommands()
{
    // nextMessage has already moved the playhead on, hence the step back.
    const auto bar = beatTempo.barAt (playhead - messageSamples);   // of the message just sent
    std::vector<juce::String> due;
    // beatMs includes the message just sent, so a command at 1000 ms falls due after the 50th
    // message. A jump past a bar makes that bar's commands due as well.
    const auto isDue = [&] (const Scheduled& s) { return s.byBar ? bar >= s.when : beatMs >= s.when; };
    for (const auto& s : scheduled)
        if (isDue (s))
            due.push_back (s.command);
    // Removed by the same test that collected them, so each command is handed out once, in the
    // order of scheduling among those due together.
    scheduled.erase (std::remove_if (scheduled.begin(), scheduled.end(), isDue), scheduled.end());
    return due;
}

} // namespace devstack
