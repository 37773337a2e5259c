/*
 * Builds mono audio whose sample values follow from their positions, and reads WAV files back so
 * that tests can compare the two. A test makes input with pieceAt, lets the code under test write
 * a file, then sets readWav against samplesFrom. Exact comparison works because sampleAt divides
 * small whole numbers by 1024, which a float holds without rounding.
 */
#pragma once

#include "engine/Piece.h"
#include "tests/support/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace lntest
{
// Every sample tells its own position, so a sample in the wrong place shows.
inline float sampleAt (int64_t position) { return (float) ((position % 2000) - 1000) / 1024.0f; }

// A piece at 120 bpm and 48 kHz: 24,000 samples a quarter note.
inline ln::Piece pieceAt (int32_t take, int64_t startSample, int32_t bar, int length = 24000)
{
    ln::Piece piece;
    piece.take = take;
    piece.startSample = startSample;
    // At 24,000 samples a quarter, a start at sample 48,000 gives 2.0 quarters.
    piece.startPpq = (double) startSample / 24000.0;
    piece.bar = bar;
    piece.audio.setSize (1, length);
    for (int i = 0; i < length; ++i)
        piece.audio.setSample (0, i, sampleAt (startSample + i));
    return piece;
}

inline std::vector<float> readWav (const juce::File& file)
{
    // The reader takes over the stream; with true the format also deletes it when opening fails,
    // so nothing is left to free here.
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    return { audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples() };
}

inline bool holdsFloatSamples (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));
    return reader != nullptr && reader->usesFloatingPointData && reader->bitsPerSample == 32;
}

inline std::vector<float> samplesFrom (int64_t start, int64_t count)
{
    std::vector<float> samples;
    for (int64_t i = 0; i < count; ++i)
        samples.push_back (sampleAt (start + i));
    return samples;
}
} // namespace lntest
