// libFuzzer target: a cloud session's beat downloaded as a plain audio file (WAV, FLAC and any other format
// the booth look-up registers), decoded into a stored beat with the booth answer's tempo and metre, then
// sought and read as playback does. The first three bytes give the tempo and metre; the rest is the file.

#include "engine/StoredBeat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <cstdlib>

namespace
{
juce::AudioFormatManager& bootFormats()
{
    static juce::AudioFormatManager formats;
    if (formats.getNumKnownFormats() == 0)
        formats.registerBasicFormats();
    return formats;
}

void play (const ln::StoredBeat& beat)
{
    auto cursor = beat.seek (beat.pieces().front().startPpq + 0.5).value_or (ln::StoredBeat::Cursor {});
    for (int block = 0; block < 64; ++block)
        if (! beat.read (cursor, 512).has_value())
            break;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const auto bpm = 20.0 + data[0];
    const auto numerator = data[1] % 16;
    const auto denominator = 1 << (data[2] % 5);

    auto file = std::make_unique<juce::MemoryInputStream> (data + 3, size - 3, false);
    const auto beat = ln::StoredBeat::fromAudio (std::move (file), bpm, numerator, denominator, bootFormats());
    if (beat == nullptr)
        return 0;
    if (beat->pieces().empty())
        std::abort();
    play (*beat);
    return 0;
}
