/*
 * Writes the WAV files and JSON descriptions of takes, holding one open file at a time in current.
 * open() creates the next file before it closes the earlier one, write() appends to it and
 * refreshes its description, and close() settles the final description or deletes an empty file.
 * Each returns an Outcome through which the caller learns of lost samples and broken files.
 */
#include "takes/TakeFiles.h"

#include "engine/PieceCutter.h"
#include "takes/JsonFile.h"

namespace ln
{
namespace
{
constexpr double msBetweenSyncs = 1000.0;

// A running counter, not the time of day, so setting the clock does not upset the interval between
// syncs.
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

TakeFiles::Outcome TakeFiles::open (const Piece& piece, const Start& start)
{
    // The earlier file is described only once the next one exists, so "ongoing" is true only
    // when the take really went on in another file.
    auto file = createFile (piece, start);
    if (! file)
        return { {}, 0, true };

    // With no earlier file close() does nothing. With one, the same take number means the take
    // goes on, so its description says "ongoing".
    auto outcome = close (current && current->take != piece.take);
    current = std::move (file);
    return outcome;
}

std::optional<TakeFiles::TakeFile> TakeFiles::createFile (const Piece& piece, const Start& start)
{
    // A name someone else took since it was chosen is left to them.
    if (! start.wav.getParentDirectory().createDirectory() || start.wav.exists())
        return {};

    auto out = std::make_unique<WavTakeFile> (start.wav, piece.sampleRate, start.uncompressed);
    if (! out->isOpen())
    {
        // The name was free a moment ago, so what is removed here is the remains of the failed
        // start.
        start.wav.deleteFile();
        return {};
    }

    TakeFile file;
    file.start = start;
    file.out = std::move (out);
    file.take = piece.take;
    // Provisional: write() replaces startSample and startPpq when the first samples are kept, as
    // the file may be opened during a count-in.
    file.startSample = file.nextExpected = piece.startSample;
    file.startBar = juce::jmax (piece.bar, 0);
    file.startPpq = piece.startPpq;
    file.sampleRate = piece.sampleRate;
    file.bpm = piece.bpm;
    file.lastSyncMs = nowMs();
    return file;
}

bool TakeFiles::continues (const Piece& piece) const
{
    return current && current->out != nullptr && current->take == piece.take
        && current->nextExpected == piece.startSample && current->out->hasRoomFor (piece.audio.getNumSamples());
}

TakeFiles::Outcome TakeFiles::write (const Piece& piece)
{
    const auto length = piece.audio.getNumSamples();
    // The producer hears a count-in before bar 1; the file starts at quarter note 0.
    const auto span = takeFileSpanOf (piece);
    const auto kept = length - span.skip;
    if (! continues (piece))
        return { {}, kept, true };

    auto& file = *current;
    // Moves on even when the whole piece is count-in, otherwise the next piece would not be seen
    // as following.
    file.nextExpected += length;
    if (kept == 0)
        return {};

    if (file.written == 0)
    {
        file.startSample = span.startSample;
        file.startPpq = span.startPpq;
    }

    Outcome outcome;
    const auto before = file.written;
    const auto saved = file.out->append (piece.audio.getReadPointer (0, span.skip), kept);
    file.written = file.out->lengthInSamples();
    // Uses the growth of the file, not the success flag, so a partial write is counted exactly:
    // 512 samples to keep and a growth of 300 give 212 lost.
    outcome.lost = kept - (file.written - before);
    if (! saved)
    {
        // Only the output goes. The file stays current, so close() can still describe the samples
        // that were written, while continues() turns further pieces away.
        file.out.reset();
        outcome.broken = true;
    }

    const auto now = nowMs();
    // The output may just have been dropped above, so it is checked before the time.
    const auto sync = file.out != nullptr && now - file.lastSyncMs >= msBetweenSyncs;
    if (sync)
    {
        file.out->sync();
        file.lastSyncMs = now;
    }
    // Kept up to date with the WAV, so a take cut short by a crash still has its place on the beat.
    if (file.written > 0)
        writeDescription (file, false, sync);
    return outcome;
}

TakeFiles::Outcome TakeFiles::close (bool finished)
{
    if (! current)
        return {};

    auto file = std::move (*current);
    // Moving the value out leaves the optional filled, so it has to be emptied for continues() and
    // the next close().
    current.reset();
    if (file.out != nullptr)
        file.out->sync();
    // Released before the file may be deleted below, as some systems refuse to delete an open
    // file.
    file.out.reset();

    // write() describes a file only once it holds samples, so an empty one has no JSON to remove.
    if (file.written == 0)
        file.start.wav.deleteFile();
    else if (writeDescription (file, ! finished, true))
        return { file.start.wav.withFileExtension ("json") };
    return {};
}

bool TakeFiles::writeDescription (const TakeFile& file, bool ongoing, bool sync)
{
    auto* description = new juce::DynamicObject();
    description->setProperty ("take", file.take);
    // These come before the fields below, which replace an extra field of the same name.
    for (const auto& field : file.start.extra)
        description->setProperty (field.name, field.value);
    description->setProperty ("startSample", (juce::int64) file.startSample);
    description->setProperty ("startPpq", file.startPpq);
    // Stored from 0 and written from 1, like the bar in the file name.
    description->setProperty ("startBar", file.startBar + 1);
    description->setProperty ("sampleRate", file.sampleRate);
    description->setProperty ("bpm", file.bpm);
    description->setProperty ("lengthSamples", (juce::int64) file.written);
    description->setProperty ("wav", file.start.wav.getFileName());
    if (file.start.artist.isNotEmpty())
        description->setProperty ("artist", file.start.artist);
    description->setProperty ("ongoing", ongoing);
    return writeJsonFile (file.start.wav.withFileExtension ("json"), juce::var (description), sync);
}

} // namespace ln
