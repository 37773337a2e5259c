// libFuzzer target: a cloud session's beat downloaded as a plain audio file (WAV or FLAC, the formats a beat
// comes in), decoded into a stored beat at a device rate with the booth answer's tempo and metre, then
// sought and read as playback does. The first three bytes give the tempo, metre and device rate; the rest
// is the file. The device rates are low ones, so that the longest beat the bound lets through stays
// within the fuzzer's memory limit.

#include "engine/StoredBeat.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace
{
constexpr double deviceRates[] = { 8000.0, 11025.0, 16000.0 };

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
    const auto deviceRate = deviceRates[(data[2] / 5) % std::size (deviceRates)];

    auto file = std::make_unique<juce::MemoryInputStream> (data + 3, size - 3, false);
    const auto beat = ln::StoredBeat::fromAudio (std::move (file), bpm, numerator, denominator, deviceRate);
    if (beat == nullptr)
        return 0;
    if (beat->pieces().empty())
        std::abort();
    play (*beat);
    return 0;
}
