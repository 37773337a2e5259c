// Peak memory of building a stored beat from the files a hostile web service or producer could send,
// whose headers claim far more than their bytes hold (a length of audio, or of a WAV's chunk), and from
// a real 384 kHz file, which is held at the device rate. Each is built for a 48 kHz device in a child
// process of its own, so each figure is that file's alone: how far the child's peak resident size rose
// above what it started with.
// Prints `metric stored_beat.NAME_peak_mb VALUE MB` for each.

#include "bench/Metric.h"
#include "engine/MessageContainer.h"
#include "engine/StoredBeat.h"
#include "tests/support/HostileBeats.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{
    constexpr double deviceRate = 48000.0;

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool container;
    };

    juce::MemoryBlock wavTone (double rate, double seconds)
    {
        const auto length = (int) (rate * seconds);
        juce::AudioBuffer<float> tone (2, length);
        for (int i = 0; i < length; ++i)
            for (int channel = 0; channel < 2; ++channel)
                tone.setSample (channel, i, 0.5f * (float) std::sin (0.01 * i + channel));
        juce::MemoryBlock file;
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (file, false), rate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (tone, 0, length);
        writer.reset();
        return file;
    }

    juce::MemoryBlock flacClaimingHalfAnHour()
    {
        juce::AudioBuffer<float> tone (2, 4800);
        tone.clear();
        juce::MemoryBlock file;
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (file, false), 384000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
        writer.reset();
        return ln::test::withClaimedFlacLength (file, 1799LL * 384000);
    }

    int64_t statusKb (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind (field, 0) == 0)
                return std::stoll (line.substr (std::string (field).size()));
        return -1;
    }

    void build (const Case& c)
    {
        const auto* data = static_cast<const uint8_t*> (c.bytes.getData());
        const auto beat = c.container
                            ? ln::StoredBeat::fromContainer (data, c.bytes.getSize(), deviceRate)
                            : ln::StoredBeat::fromAudio (std::make_unique<juce::MemoryInputStream> (c.bytes, false),
                                                         120.0, 4, 4, deviceRate);
        std::printf ("%s: %s\n", c.name, beat != nullptr ? "kept" : "refused");
        std::fflush (stdout);
    }

    // The child's rise in peak resident size in megabytes, or a negative value when it failed.
    double peakRiseMb (const Case& c)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return -1.0;
        const auto child = fork();
        if (child == 0)
        {
            close (fds[0]);
            const auto startKb = statusKb ("VmRSS:");
            build (c);
            const auto peakKb = statusKb ("VmHWM:");
            const double rise = startKb < 0 || peakKb < 0 ? -1.0 : (double) (peakKb - startKb) / 1024.0;
            const auto written = write (fds[1], &rise, sizeof rise);
            _exit (written == (ssize_t) sizeof rise ? 0 : 1);
        }
        close (fds[1]);
        double rise = -1.0;
        const auto got = child > 0 ? read (fds[0], &rise, sizeof rise) : 0;
        close (fds[0]);
        int status = 0;
        if (child > 0)
            waitpid (child, &status, 0);
        return got == (ssize_t) sizeof rise && WIFEXITED (status) && WEXITSTATUS (status) == 0 ? rise : -1.0;
    }
}

int main()
{
    const Case cases[] = {
        { "wav_claiming_30min_384k", ln::test::wavHeader (2, 16, 384000, 1799u * 384000u * 4u), false },
        { "wav_chunk_claiming_4gb",
          ln::test::withChunk (ln::test::wavHeader (2, 16, 48000, 4800 * 4, 4800 * 4), "bext", 0xFFFFFFF0u), false },
        { "flac_claiming_30min_384k", flacClaimingHalfAnHour(), false },
        { "lnm1_amplifying_flac", ln::test::amplifyingFlacContainer(), true },
        { "lnm1_silent_opus", ln::writeMessageContainer (ln::test::silentOpusStretches (18)), true },
        { "wav_20s_384k", wavTone (384000.0, 20.0), false },
    };

    auto ok = true;
    for (const auto& c : cases)
    {
        const auto name = std::string ("stored_beat.") + c.name + "_peak_mb";
        ok = ln::bench::printMetric ({ name.c_str(), peakRiseMb (c), "MB" }) && ok;
    }
    return ok ? 0 : 1;
}
