/*
 * Gathers one take and turns it into files for upload. The factory function used fixes the form:
 * with a writer in audio, pieces stream into numbered parts and messages are ignored; without one,
 * messages pile up in memory and pieces are ignored. Callers can therefore pass both kinds to
 * either form, and finish() picks the matching ending.
 */
#include "takes/BoothTake.h"

#include "engine/MessageContainer.h"
#include "takes/ReplaceFile.h"

namespace ln
{

namespace
{
juce::String takeStem (const BoothTakeNames& names)
{
    // Code "AB12", take 3 and key 255 give "AB12-take-3-ff".
    return names.code + "-take-" + juce::String (names.take) + "-" + juce::String::toHexString (names.key);
}
} // namespace

juce::File toSendFolderOf (const juce::File& takesFolder) { return takesFolder.getChildFile (".to-send"); }

juce::File BoothTakeNames::bundle() const { return folder.getChildFile (takeStem (*this) + ".lnt"); }

juce::File BoothTakeNames::part (int number) const
{
    return folder.getChildFile (takeStem (*this) + "-" + juce::String (number) + ".flac.partial");
}

BoothTake::BoothTake (BoothTakeNames takeNames) : names (std::move (takeNames)) {}

BoothTake BoothTake::bundled (BoothTakeNames names, juce::MemoryBlock artistMessage)
{
    BoothTake take (std::move (names));
    take.held.push_back (std::move (artistMessage));
    return take;
}

BoothTake BoothTake::audioParts (BoothTakeNames names, double sampleRate)
{
    BoothTake take (std::move (names));
    // The lambda holds its own copy of the names, because a reference into this local object would
    // dangle once the take is returned and moved.
    take.audio = std::make_unique<TakeUploadWriter> (sampleRate, [parts = take.names] (int number) { return parts.part (number); });
    return take;
}

// The producer gets an audio take from its parts alone, so its messages would only fill memory.
void BoothTake::hold (juce::MemoryBlock message)
{
    if (audio == nullptr)
        held.push_back (std::move (message));
}

void BoothTake::write (const Piece& piece)
{
    if (audio != nullptr)
        audio->write (piece);
}

bool BoothTake::finish()
{
    return audio != nullptr ? audio->finish() : writeBundle();
}

bool BoothTake::writeBundle()
{
    const auto bundle = names.bundle();
    const auto written = bundle.getParentDirectory().createDirectory().wasOk() && replaceFileWith (bundle, writeMessageContainer (held));
    // Cleared on failure too, so a failed bundle can't be written by calling finish() again.
    held.clear();
    return written;
}

} // namespace ln
