#include "takes/TakeFileWriter.h"

#include "engine/PieceCutter.h"

#include "takes/JsonFile.h"

#include <cmath>

namespace ln
{
namespace
{
int fileBar (const Piece& piece) { return juce::jmax (piece.bar, 0) + 1; }

// "take-3-bar5.wav", else "take-3-bar5 (2).wav" and so on; a description left without its WAV
// keeps its name taken too, so it is never replaced.
juce::File nextFreeWav (const juce::File& folder, const juce::String& stem)
{
    for (int number = 1;; ++number)
    {
        const auto name = number == 1 ? stem : stem + " (" + juce::String (number) + ")";
        const auto wav = folder.getChildFile (name + ".wav");
        if (! wav.exists() && ! wav.withFileExtension ("json").exists())
            return wav;
    }
}
} // namespace

const juce::String TakeFileWriter::notSavedNotice { juce::CharPointer_UTF8 (
    "Part of this take couldn't be saved in Music \xe2\x80\xba Lumenook \xe2\x80\xba My Takes. Check that the disk has room.") };

void TakeFileWriter::setDestination (const juce::File& takesGoTo, const juce::NamedValueSet& extraFields)
{
    folder = takesGoTo;
    extra = extraFields;
}

void TakeFileWriter::setArtist (const juce::String& name) { artist = name; }

bool TakeFileWriter::continues (const Piece& piece) const
{
    return current && current->out != nullptr && current->take == piece.take
        && current->nextExpected == piece.startSample && current->out->hasRoomFor (piece.audio.getNumSamples());
}

void TakeFileWriter::open (const Piece& piece, bool uncompressed)
{
    // The earlier file is described only once the next one exists, so "ongoing" is true only
    // when the take really went on in another file.
    auto file = createFile (piece, uncompressed);
    if (! file)
        return;

    close (current && current->take != piece.take);
    current = std::move (file);
}

std::optional<TakeFileWriter::TakeFile> TakeFileWriter::createFile (const Piece& piece, bool uncompressed) const
{
    if (! folder.createDirectory())
        return {};

    const auto wav = nextFreeWav (folder, "take-" + juce::String (piece.take) + "-bar" + juce::String (fileBar (piece)));
    auto out = std::make_unique<WavTakeFile> (wav, piece.sampleRate, uncompressed);
    if (! out->isOpen())
    {
        wav.deleteFile();
        return {};
    }

    TakeFile file;
    file.wav = wav;
    file.out = std::move (out);
    file.take = piece.take;
    file.artist = artist;
    file.startSample = file.nextExpected = piece.startSample;
    file.startBar = juce::jmax (piece.bar, 0);
    file.startPpq = piece.startPpq;
    file.sampleRate = piece.sampleRate;
    file.bpm = piece.bpm;
    return file;
}

bool TakeFileWriter::write (const Piece& piece)
{
    const auto length = piece.audio.getNumSamples();
    // The producer hears a count-in before bar 1; the file starts at quarter note 0.
    const auto span = takeFileSpanOf (piece);
    const auto skip = span.skip;
    if (! continues (piece))
        return skip == length;

    auto& file = *current;
    file.nextExpected += length;
    if (skip == length)
        return true;

    if (file.written == 0)
    {
        file.startSample = span.startSample;
        file.startPpq = span.startPpq;
    }

    const auto saved = file.out->append (piece.audio.getReadPointer (0, skip), length - skip);
    file.written = file.out->lengthInSamples();
    if (! saved)
        file.out.reset();
    // Kept up to date with the WAV, so a take cut short by a crash still has its place on the beat.
    if (file.written > 0)
        writeDescription (file, false);
    return saved;
}

void TakeFileWriter::close (bool finished)
{
    if (! current)
        return;

    auto file = std::move (*current);
    current.reset();
    file.out.reset();

    if (file.written == 0)
        file.wav.deleteFile();
    else if (writeDescription (file, ! finished))
        descriptions.add (file.wav.withFileExtension ("json"));
}

bool TakeFileWriter::writeDescription (const TakeFile& file, bool ongoing) const
{
    auto* description = new juce::DynamicObject();
    description->setProperty ("take", file.take);
    for (const auto& field : extra)
        description->setProperty (field.name, field.value);
    description->setProperty ("startSample", (juce::int64) file.startSample);
    description->setProperty ("startPpq", file.startPpq);
    description->setProperty ("startBar", file.startBar + 1);
    description->setProperty ("sampleRate", file.sampleRate);
    description->setProperty ("bpm", file.bpm);
    description->setProperty ("lengthSamples", (juce::int64) file.written);
    description->setProperty ("wav", file.wav.getFileName());
    if (file.artist.isNotEmpty())
        description->setProperty ("artist", file.artist);
    description->setProperty ("ongoing", ongoing);
    return writeJsonFile (file.wav.withFileExtension ("json"), juce::var (description));
}

juce::File TakeFileWriter::currentFile() const { return current ? current->wav : juce::File(); }

} // namespace ln
