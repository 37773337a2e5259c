/*
 * Decides on the message thread which file each piece belongs to, and queues the disk work for
 * TakeFiles on the writer thread. A caller asks continues(), calls open() when the answer is no,
 * and then passes the same piece to write(). The message thread follows the open file through its
 * own record in current, without reading the TakeFiles object. Results come back through report():
 * lost samples and the serial of a broken file as atomics, finished descriptions under a lock.
 */
#include "takes/TakeFileWriter.h"

#include "engine/PieceCutter.h"

namespace ln
{
namespace
{
// Bars count from 0 and are negative in a count-in: bar 4 gives 5, bar -1 gives 1.
int fileBar (const Piece& piece) { return juce::jmax (piece.bar, 0) + 1; }

double secondsOf (const Piece& piece) { return piece.sampleRate > 0.0 ? piece.audio.getNumSamples() / piece.sampleRate : 0.0; }
} // namespace

const juce::String TakeFileWriter::notSavedNotice { juce::CharPointer_UTF8 (
    "Part of this take couldn't be saved in Music \xe2\x80\xba Lumenook \xe2\x80\xba My Takes. Check that the disk has room.") };

TakeFileWriter::TakeFileWriter (WriterThread::Limits queueLimits) : thread ("Lumenook takes", queueLimits) {}

TakeFileWriter::~TakeFileWriter() = default;

void TakeFileWriter::setDestination (const juce::File& takesGoTo, const juce::NamedValueSet& extraFields)
{
    // Affects only files opened later, since open() copies these values into the work it queues.
    folder = takesGoTo;
    extra = extraFields;
}

void TakeFileWriter::setArtist (const juce::String& name) { artist = name; }

bool TakeFileWriter::continues (const Piece& piece) const
{
    return current && ! current->refused && current->serial != brokenSerial.load() && current->take == piece.take
        && current->nextExpected == piece.startSample
        && WavTakeFile::fits (current->length, piece.audio.getNumSamples(), current->floatSamples);
}

// "take-3-bar5.wav", else "take-3-bar5 (2).wav" and so on; a description left without its WAV
// keeps its name taken too, so it is never replaced, and so does a name chosen for a file the
// writer thread has not made yet.
juce::File TakeFileWriter::nextFreeWav (const juce::String& stem)
{
    for (int number = 1;; ++number)
    {
        const auto name = number == 1 ? stem : stem + " (" + juce::String (number) + ")";
        const auto wav = folder.getChildFile (name + ".wav");
        if (! named.contains (wav) && ! wav.exists() && ! wav.withFileExtension ("json").exists())
            return wav;
    }
}

void TakeFileWriter::open (const Piece& piece, bool uncompressed)
{
    // The writer thread has been at a broken file, so the disk now says whether its name is taken.
    if (current && current->serial == brokenSerial.load())
        named.removeFirstMatchingValue (current->wav);

    OpenFile file;
    file.wav = nextFreeWav ("take-" + juce::String (piece.take) + "-bar" + juce::String (fileBar (piece)));
    // The first serial is 1, which leaves 0 for "no file broken yet" and for the work queued by
    // close().
    file.serial = ++serials;
    file.take = piece.take;
    // Set to the start of the piece, not its end, so that write() accepts this same piece next.
    // Opening stores no samples.
    file.nextExpected = piece.startSample;
    file.floatSamples = uncompressed;
    named.add (file.wav);

    const TakeFiles::Start start { file.wav, uncompressed, artist, extra };
    file.refused = ! queue ([this, header = piece.transportAt (0), start] { return files.open (header, start); },
                           file.serial);
    current = file;
}

bool TakeFileWriter::write (const Piece& piece)
{
    const auto kept = (int64_t) piece.audio.getNumSamples() - takeFileSpanOf (piece).skip;
    if (! continues (piece))
    {
        notSaved += kept;
        return ! reportLoss();
    }

    // Count-in pieces go too, with nothing to keep: the file's next position follows them.
    auto& file = *current;
    // The position moves by the whole piece, the length only by what is kept: 512 samples with a
    // skip of 200 add 512 and 312.
    file.nextExpected += piece.audio.getNumSamples();
    file.length += kept;
    if (! queue ([this, piece] { return files.write (piece); }, file.serial, secondsOf (piece)))
    {
        // Ends the file at this point for continues(), as a later piece would otherwise follow a
        // gap in the WAV.
        file.refused = true;
        notSaved += kept;
    }
    return ! reportLoss();
}

void TakeFileWriter::close (bool finished)
{
    if (! current)
        return;
    // Forgotten here at once, while the file itself is closed on the writer thread after the
    // pieces queued before it.
    current.reset();
    queue ([this, finished] { return files.close (finished); }, 0);
}

bool TakeFileWriter::queue (std::function<TakeFiles::Outcome()> work, uint32_t serial, double seconds)
{
    return thread.add ([this, work = std::move (work), serial] { report (work(), serial); }, seconds);
}

void TakeFileWriter::report (const TakeFiles::Outcome& outcome, uint32_t serial)
{
    // Counted before the file is marked broken, so a message thread that sees the mark also finds
    // the loss in the total.
    notSaved += outcome.lost;
    if (outcome.broken)
        brokenSerial = serial;
    if (outcome.described)
    {
        const std::lock_guard<std::mutex> lock (describedLock);
        described.add (*outcome.described);
    }
}

bool TakeFileWriter::reportLoss()
{
    const auto lost = notSaved.load();
    // Compares running totals, so several losses between two calls give one report: a total going
    // from 0 to 300 to 500 before the next call is reported once, as 500.
    if (lost == notSavedReported)
        return false;
    notSavedReported = lost;
    return true;
}

juce::File TakeFileWriter::currentFile() const
{
    const auto writing = current && ! current->refused && current->serial != brokenSerial.load();
    return writing ? current->wav : juce::File();
}

const juce::Array<juce::File>& TakeFileWriter::descriptionsWritten() const
{
    const std::lock_guard<std::mutex> lock (describedLock);
    // Hands over what the writer thread has added. The returned list is changed only by this
    // function, so the caller can read it without the lock, until the next call adds to it.
    descriptions.addArray (described);
    described.clear();
    return descriptions;
}

void TakeFileWriter::waitUntilWritten() { thread.waitUntilDone(); }

} // namespace ln
