/*
 * Prepares a single take's files under names built from its code, number and key. A take made by
 * bundled() keeps its messages in order, starting with the artist's, until finish() writes them as
 * one container. A take made by audioParts() passes pieces straight to its writer, which finish()
 * then closes. Whether audio is set tells the two apart throughout.
 */
#include "takes/CloudTake.h"

#include "engine/MessageContainer.h"
#include "takes/ReplaceFile.h"

namespace ln
{

namespace
{
juce::String takeStem (const CloudTakeNames& names)
{
    // Take 12 of code "XY9" with key 4096 becomes "XY9-take-12-1000".
    return names.code + "-take-" + juce::String (names.take) + "-" + juce::String::toHexString (names.key);
}
} // namespace

juce::File toSendFolderOf (const juce::File& takesFolder) { return takesFolder.getChildFile (".to-send"); }

juce::File CloudTakeNames::bundle() const { return folder.getChildFile (takeStem (*this) + ".lnt"); }

juce::File CloudTakeNames::part (int number) const
{
    // Number 1 ends in "-1.flac.partial", an ending that a scan for "*.flac" doesn't match.
    return folder.getChildFile (takeStem (*this) + "-" + juce::String (number) + ".flac.partial");
}

CloudTake::CloudTake (CloudTakeNames takeNames) : names (std::move (takeNames)) {}

CloudTake CloudTake::bundled (CloudTakeNames names, juce::MemoryBlock artistMessage)
{
    CloudTake take (std::move (names));
    take.held.push_back (std::move (artistMessage));
    return take;
}

CloudTake CloudTake::audioParts (CloudTakeNames names, double sampleRate)
{
    CloudTake take (std::move (names));
    // Names are copied into the callback since the writer outlives this function's local take.
    take.audio = std::make_unique<TakeUploadWriter> (sampleRate, [parts = take.names] (int number) { return parts.part (number); });
    return take;
}

// The producer gets an audio take from its parts alone, so its messages would only fill memory.
void CloudTake::hold (juce::MemoryBlock message)
{
    if (audio == nullptr)
        held.push_back (std::move (message));
}

void CloudTake::write (const Piece& piece)
{
    if (audio != nullptr)
        audio->write (piece);
}

bool CloudTake::finish()
{
    return audio != nullptr ? audio->finish() : writeBundle();
}

bool CloudTake::writeBundle()
{
    const auto bundle = names.bundle();
    // The folder is made first, as it may not exist before the first take; if that fails, nothing
    // is written.
    const auto written = bundle.getParentDirectory().createDirectory().wasOk() && replaceFileWith (bundle, writeMessageContainer (held));
    // The messages are freed whatever the outcome, so finish() has one chance to write them.
    held.clear();
    return written;
}

} // namespace ln
