// Outside input of the beat path: beat messages as the relay and UDP deliver them, and the LNM1
// container a stored beat is downloaded as. The first byte picks what the rest is:
//   0, 1, 2: a run of beat messages for the live path on a 48, 44.1 or 96 kHz device, each one byte
//            of path (even relay, odd UDP), a 16-bit little-endian length, then the message;
//   3:       an LNM1 container, built into a stored beat for an 8 kHz device that is then sought and fed
//            to a 44.1 kHz one, as after a change of device; the low rate keeps the longest beat the
//            bound lets through within the fuzzer's memory limit.
// The audio side drains the beat buffer after every message, so what the messages carry also plays.

#include "engine/BeatBuffer.h"
#include "engine/LiveBeat.h"
#include "engine/MessageContainer.h"
#include "engine/StoredBeat.h"
#include "engine/StoredBeatFeeder.h"

#include <cstddef>
#include <cstdint>

namespace
{
    constexpr double deviceRates[] = { 48000.0, 44100.0, 96000.0 };
    constexpr int blockLength = 512;

    // The audio side of one device rate. Its rings are large, so one is kept for each rate and emptied
    // before every input rather than built afresh.
    struct Audio : ln::RunSink
    {
        explicit Audio (double rate) { history.prepare (rate); }

        static Audio& emptiedFor (double rate)
        {
            static Audio at48 (48000.0), at44 (44100.0), at96 (96000.0);
            auto& audio = rate == 48000.0 ? at48 : rate == 44100.0 ? at44 : at96;
            audio.buffer.flush();
            audio.play (1);
            audio.buffer.level = 0;
            return audio;
        }

        void beatRunPlayed (const ln::BeatRun&) noexcept override {}

        void play (int blocks)
        {
            for (int i = 0; i < blocks; ++i)
                buffer.playBeat (block.getArrayOfWritePointers(), 2, 0, blockLength, history, *this);
        }

        ln::BeatBuffer buffer;
        ln::BarHistory history;
        juce::AudioBuffer<float> block { 2, blockLength };
    };

    void liveMessages (const uint8_t* data, size_t size, double rate)
    {
        auto& audio = Audio::emptiedFor (rate);
        std::atomic<double> deviceRate { rate };
        ln::LiveBeat beat (audio.buffer, deviceRate);
        beat.onRestartRequest = [] {};
        beat.onRelayStart = [] {};

        auto nowMs = 0.0;
        while (size >= 3)
        {
            const auto path = (data[0] & 1) != 0 ? ln::BeatPath::udp : ln::BeatPath::relay;
            const auto length = std::min<size_t> (size - 3, (size_t) data[1] | ((size_t) data[2] << 8));
            beat.receive (data + 3, length, path, nowMs);
            data += 3 + length;
            size -= 3 + length;
            nowMs += 20.0;
            audio.play (2);
        }
        beat.takeDecodedLog();
    }

    void storedBeat (const uint8_t* data, size_t size)
    {
        ln::readMessageContainer (data, size);
        const auto beat = ln::StoredBeat::fromContainer (data, size, 8000.0);
        if (beat == nullptr)
            return;

        for (const auto ppq : { -1.0, beat->pieces().front().startPpq + 0.5, 1.0e9 })
            beat->seek (ppq);

        auto& audio = Audio::emptiedFor (44100.0);
        ln::StoredBeatFeeder feeder;
        feeder.start (beat, beat->seek (beat->pieces().back().startPpq).value_or (ln::StoredBeat::Cursor {}));
        for (int tick = 0; tick < 8 && feeder.isPlaying(); ++tick)
        {
            feeder.feed (audio.buffer, 44100.0, tick * 50.0);
            audio.play (4);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto mode = data[0] % 4;
    if (mode == 3)
        storedBeat (data + 1, size - 1);
    else
        liveMessages (data + 1, size - 1, deviceRates[mode]);
    return 0;
}
