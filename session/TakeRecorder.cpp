/*
 * Carries one take from start to end message. start() prepares the writer, the optional booth take
 * and the cutter; drain() feeds tapped blocks to the cutter, whose pieces come back through
 * receive() to be saved, added to the passes and handed on as messages. requestStop() only sets
 * flags, and finishIfEnding() does the closing on a later tick. Whether a booth take exists
 * decides both the message format and where messages go.
 */
#include "session/TakeRecorder.h"

#include "relay/BinaryMessages.h"

namespace ln
{
TakeRecorder::TakeRecorder (Engine& e, SongChoice& songs, PieceQueue& q, juce::File toSend, juce::String& notice,
                            std::function<wire::TakePieceFormat()> format)
    : engine (e), songChoice (songs), queue (q), toSendFolder (std::move (toSend)), takeNotice (notice),
      pieceFormat (std::move (format))
{
}

void TakeRecorder::start (const Start& take)
{
    current = take;
    number = take.takeNumber;
    takeKey = (uint32_t) juce::Random::getSystemRandom().nextInt();
    sequence = 0;
    recorded = 0;
    takeNotice.clear();
    // Both loss counts are noted as they stand now, so that losses from earlier takes aren't
    // reported again for this one.
    dropsSeen = engine.takeTap.droppedRuns();
    notSavedSeen = writer.samplesNotSaved();
    queue.startTake();

    writer.setArtist (take.artistName);
    songChoice.prepareTake (writer);

    boothTake.reset();
    if (take.cloudCode)
    {
        const BoothTakeNames names { toSendFolder, *take.cloudCode, number, takeKey };
        if (take.cloudBeatIsAudio)
            boothTake.emplace (BoothTake::audioParts (names, engine.deviceRate));
        else
            boothTake.emplace (BoothTake::bundled (names, wire::artistIdentity (take.artistName)));
    }

    cutter = std::make_unique<PieceCutter> (engine.deviceRate);
    cutter->onPiece = [this] (Piece&& piece) { receive (std::move (piece)); };
    recording = true;
    // The engine is told last, when the file writer, the booth take and the cutter are ready for
    // the new take.
    engine.recording = true;
}

void TakeRecorder::requestStop()
{
    if (! recording)
        return;
    recording = false;
    ending = true;
    engine.recording = false;
}

void TakeRecorder::drain()
{
    while (engine.takeTap.read (block))
    {
        // Counted in samples and turned into seconds by the device rate: 96000 samples at 48000 Hz
        // read as 2 s.
        recorded += block.numSamples;
        if (cutter != nullptr)
            cutter->feed (block);
    }
    noticeLosses();
}

// Nothing sung is lost silently: a tap that overflowed, or pieces the disk refused after they were queued.
void TakeRecorder::noticeLosses()
{
    if (const auto drops = engine.takeTap.droppedRuns(); drops != dropsSeen)
    {
        dropsSeen = drops;
        takeNotice = lostWhileBehindNotice;
    }
    if (const auto notSaved = writer.samplesNotSaved(); notSaved != notSavedSeen)
    {
        notSavedSeen = notSaved;
        takeNotice = TakeFileWriter::notSavedNotice;
    }
}

bool TakeRecorder::finishIfEnding()
{
    if (! ending)
        return false;
    // What is still in the tap must reach the cutter before it finishes, and the cutter must
    // finish before the file closes, since its pieces are written through receive().
    drain();
    cutter->finish();
    writer.close (true);

    // Read only after the cutter has finished. Pieces are numbered from 0, so after pieces 0 to 4
    // this is 5: the piece count, and also the next free number, which the end message takes.
    const auto piecesMade = sequence;
    auto end = wire::takeEnd (number, piecesMade);
    if (formatNow().producerTakesNumbered)
        end = wire::numbered ((int32_t) takeKey, piecesMade, end);
    hand (std::move (end), -1);

    // Noted before the reset below. The booth take has to last until here because formatNow() and
    // hand() both look at it for the end message.
    const bool upload = boothTake.has_value();
    if (boothTake)
        boothTake->finish();
    boothTake.reset();
    cutter.reset();
    ending = false;
    ++takesDone;
    return upload;
}

void TakeRecorder::receive (Piece&& piece)
{
    piece.take = number;
    writeToDisk (piece);
    if (boothTake)
        boothTake->write (piece);
    // Comes after writeToDisk(), which may have opened a new file; earlier, the pass could be
    // given the previous one.
    takePasses.add (piece, writer.currentFile());

    auto message = wire::takePiece (piece, formatNow(), (int32_t) takeKey, sequence++);
    hand (std::move (message.message), message.identity);
}

wire::TakePieceFormat TakeRecorder::formatNow() const
{
    auto format = pieceFormat();
    // A booth take is uploaded as numbered FLAC pieces, as if a producer had asked for them.
    if (boothTake)
        format.producerTakesFlac = format.producerTakesNumbered = true;
    return format;
}

void TakeRecorder::writeToDisk (const Piece& piece)
{
    // A piece that doesn't follow on from the open file starts another, so one take can fill
    // several files.
    if (! writer.continues (piece))
        writer.open (piece, current.uncompressed);
    if (! writer.write (piece))
        takeNotice = TakeFileWriter::notSavedNotice;
}

void TakeRecorder::hand (juce::MemoryBlock message, int64_t identity)
{
    // Goes one way only: with a booth take, the producer's queue gets neither the pieces nor the
    // end message.
    if (boothTake)
        boothTake->hold (std::move (message));
    else
        queue.queuePiece (std::move (message), number, identity);
}
} // namespace ln
