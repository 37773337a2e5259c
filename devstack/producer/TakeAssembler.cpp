#include "devstack/producer/TakeAssembler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

namespace devstack
{

TakeAssembler::TakeAssembler (juce::File folderToUse) : folder (std::move (folderToUse)) {}

void TakeAssembler::add (ln::Piece&& piece)
{
    const auto number = piece.take;
    auto& take = takes[number];
    const auto start = piece.startSample;
    take.pieces.insert_or_assign (start, std::move (piece));
    if (take.ended)
        write (number, take);
}

std::optional<juce::File> TakeAssembler::end (int32_t number)
{
    const auto found = takes.find (number);
    if (found == takes.end() || found->second.pieces.empty())
        return std::nullopt;
    found->second.ended = true;
    return write (number, found->second) ? std::optional<juce::File> (fileFor (number)) : std::nullopt;
}

juce::File TakeAssembler::fileFor (int32_t take) const
{
    return folder.getChildFile ("take-" + juce::String (take) + ".wav");
}

bool TakeAssembler::write (int32_t number, const Take& take) const
{
    const auto& first = take.pieces.begin()->second;
    int64_t end = first.startSample;
    int channels = 1;
    for (const auto& [start, piece] : take.pieces)
    {
        end = std::max (end, start + piece.length());
        channels = std::max (channels, piece.audio.getNumChannels());
    }

    // Gaps (pieces that never came) stay silent; every piece lands at its own position.
    juce::AudioBuffer<float> audio (channels, (int) (end - first.startSample));
    audio.clear();
    for (const auto& [start, piece] : take.pieces)
        for (int channel = 0; channel < piece.audio.getNumChannels(); ++channel)
            audio.copyFrom (channel, (int) (start - first.startSample), piece.audio, channel, 0, piece.length());

    if (! folder.createDirectory())
        return false;
    juce::TemporaryFile temporary (fileFor (number));
    {
        juce::WavAudioFormat format;
        const auto metadata = juce::WavAudioFormat::createBWAVMetadata (
            "take " + juce::String (number), "lumenook-producer", {}, juce::Time::getCurrentTime(),
            first.startSample, {});
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (temporary.getFile().createOutputStream().release(), first.sampleRate,
                                    (unsigned int) channels, 32, metadata, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace devstack
