/*
 * Builds a Listen from the files of a recorded pass or from downloaded bytes. Both ways read the
 * source in stretches through readBeatFile, keep its first channel, gather that in one vector and
 * wrap it with a tempo map. A pass keeps the samples as they are stored and adds a tempo entry per
 * file, while a cloud take is converted to the device rate and gets a single entry.
 */
#include "engine/ListenLoading.h"

#include "engine/DeviceRateConverter.h"
#include "engine/StoredBeatFile.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ln
{

namespace
{
    constexpr double longestCloudTakeSeconds = 30.0 * 60.0;

    // The first channel of a take file as it reads, up to `most` samples; its rate, or 0 when it does not read.
    double appendFirstChannel (std::unique_ptr<juce::InputStream> file, int64_t most, std::vector<float>& audio)
    {
        const auto before = audio.size();
        double rate = 0.0;
        readBeatFile (std::move (file), [&] (juce::AudioBuffer<float>&& stretch, int64_t, double sampleRate)
        {
            rate = sampleRate;
            const auto room = most - (int64_t) (audio.size() - before);
            const auto count = (int) std::min<int64_t> (stretch.getNumSamples(), room);
            audio.insert (audio.end(), stretch.getReadPointer (0), stretch.getReadPointer (0) + count);
            // A stretch that had to be cut stops the reading, and what fitted is kept. A file that
            // is too long is therefore shortened, not refused.
            return count == stretch.getNumSamples();
        });
        return audio.size() > before ? rate : 0.0;
    }

    std::unique_ptr<Listen> listenOf (const std::vector<float>& audio, std::vector<Listen::TempoEntry> tempoMap, bool clicks)
    {
        auto listen = std::make_unique<Listen>();
        listen->audio.setSize (1, (int) audio.size());
        std::copy (audio.begin(), audio.end(), listen->audio.getWritePointer (0));
        listen->tempoMap = std::move (tempoMap);
        listen->clicks = clicks;
        return listen;
    }
}

std::unique_ptr<Listen> listenToPass (const TakePasses::Pass& pass)
{
    std::vector<float> audio;
    std::vector<Listen::TempoEntry> tempoMap;
    // Listen counts samples in int32_t, so the room shrinks as the pass grows. After six files of
    // the full 345,600,000 samples, a seventh gets at most 73,883,647.
    const auto room = [&audio] { return std::min<int64_t> (longestListenedFile, std::numeric_limits<int32_t>::max() - (int64_t) audio.size()); };
    for (const auto& range : pass.ranges)
    {
        auto ppq = range.startPpq;
        for (const auto& file : range.files)
        {
            const auto start = (int32_t) audio.size();
            const auto rate = appendFirstChannel (file.createInputStream(), room(), audio);
            if (rate <= 0.0)
                continue;
            // The file's own rate sets the step. At 120 bpm and 48000 Hz a sample is 1/24000 ppq,
            // so a file of 480000 samples moves the next one's start on by 20 ppq.
            const auto ppqPerSample = range.bpm / (rate * 60.0);
            tempoMap.push_back ({ start, ppq, ppqPerSample, range.numerator, range.denominator });
            ppq += (double) (audio.size() - (size_t) start) * ppqPerSample;
        }
    }
    // Listen::entryAt reads the first entry without a check, so a Listen with an empty map must
    // not leave here.
    if (tempoMap.empty())
        return nullptr;
    return listenOf (audio, std::move (tempoMap), true);
}

std::unique_ptr<Listen> listenToCloudTake (const juce::MemoryBlock& bytes, double deviceRate)
{
    if (deviceRate <= 0.0)
        return nullptr;

    DeviceRateConverter converter;
    std::vector<float> audio;
    int64_t read = 0;
    readBeatFile (std::make_unique<juce::MemoryInputStream> (bytes, false),
                                        [&] (juce::AudioBuffer<float>&& stretch, int64_t offset, double sampleRate)
    {
        // The limit and the running count are in samples at the source rate, before conversion:
        // 86,400,000 at 48000 Hz.
        const auto most = (int64_t) (sampleRate * longestCloudTakeSeconds);
        const auto count = (int) std::min<int64_t> (stretch.getNumSamples(), most - read);
        Piece piece;
        piece.startSample = offset;
        piece.sampleRate = sampleRate;
        piece.audio.setSize (1, count);
        piece.audio.copyFrom (0, 0, stretch, 0, 0, count);
        if (const auto converted = converter.convert (std::move (piece), deviceRate))
            audio.insert (audio.end(), converted->audio.getReadPointer (0), converted->audio.getReadPointer (0) + converted->length());
        read += count;
        return read < most;
    });
    if (audio.empty())
        return nullptr;
    // One ppq per second makes the position read as seconds: at 48000 Hz, sample 96000 stands at
    // 2.0.
    return listenOf (audio, { { 0, 0.0, 1.0 / deviceRate, 4, 4 } }, false);
}

} // namespace ln
