/*
 * Writes a take as mono FLAC files in which a sample's place is its position in the take. Gaps are
 * filled with silence, and a piece that starts before the end of what is written begins a new
 * part, again counted from 0. Parts keep a provisional name until finish() closes the last one and
 * renames them all.
 */
#include "takes/TakeUploadWriter.h"

#include <algorithm>

namespace ln
{
namespace
{
constexpr int silenceBlock = 65536;
constexpr size_t streamBuffer = 32 * 1024;
constexpr int bitsPerSample = 24;
} // namespace

TakeUploadWriter::TakeUploadWriter (double rate, PartNamer namer)
    : sampleRate (rate), partFile (std::move (namer)), silence ((size_t) silenceBlock, 0.0f)
{
}

void TakeUploadWriter::write (const Piece& piece)
{
    // Drops what lies before sample 0: a piece of 512 starting at -200 skips 200 and writes 312
    // from position 0. One starting at -600 is skipped whole.
    const auto skipped = (int) std::clamp<int64_t> (-piece.startSample, 0, piece.length());
    const auto count = piece.length() - skipped;
    if (count == 0)
        return;

    const auto first = piece.startSample + skipped;
    // The writer is also missing after a failed opening, so each later piece with samples to write
    // tries again.
    if (writer == nullptr || first < position)
        openNextPart();
    if (writer == nullptr)
        return;

    // At position 1000 a piece starting at 1500 gets 500 silent samples first. In a new part the
    // silence reaches back to 0.
    writeSilence (first - position);
    writeSamples (piece.audio.getReadPointer (0, skipped), count);
}

void TakeUploadWriter::openNextPart()
{
    // Destroying the writer completes the earlier part before the next is begun.
    writer.reset();
    position = 0;

    // Only parts that opened are in the list, so after a failure the same number is asked for
    // again.
    const auto file = partFile (parts.size() + 1);
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to a file that exists, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file, streamBuffer);
    if (stream->openedOk())
        writer.reset (juce::FlacAudioFormat().createWriterFor (stream.get(), sampleRate, 1, bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        // When no writer was made the stream is still owned here, and is closed before its file is
        // deleted.
        stream.reset();
        file.deleteFile();
        return;
    }
    stream.release(); // the writer owns it now
    parts.add (file);
}

void TakeUploadWriter::writeSilence (int64_t count)
{
    while (count > 0)
    {
        // A gap of 150000 is written as 65536, 65536 and 18928 samples.
        const auto block = (int) std::min<int64_t> (count, silenceBlock);
        writeSamples (silence.data(), block);
        count -= block;
    }
}

void TakeUploadWriter::writeSamples (const float* samples, int count)
{
    writer->writeFromFloatArrays (&samples, 1, count);
    position += count;
}

bool TakeUploadWriter::finish()
{
    writer.reset();

    bool allRenamed = true;
    for (auto& part : parts)
    {
        // Drops the last extension, so "a.flac.tmp" becomes "a.flac". Call finish() once, as
        // another call would strip a further extension.
        const auto finished = part.getSiblingFile (part.getFileNameWithoutExtension());
        // A part that cannot be renamed stays in the list under its provisional name, and the rest
        // are still tried.
        if (part.moveFileTo (finished))
            part = finished;
        else
            allRenamed = false;
    }
    return allRenamed;
}

} // namespace ln
