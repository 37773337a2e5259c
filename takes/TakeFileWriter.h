#pragma once

#include "engine/Piece.h"
#include "takes/TakeFiles.h"
#include "takes/WriterThread.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace ln
{

// Writes a take into its song's folder: one WAV file per continuous run of pieces, each with a
// JSON description beside it. Pieces come in order; a jump in positions or a new take starts
// the next file. Called on the message thread, which never waits for the disk: the files are
// written on a thread of their own ("Lumenook takes"), through a queue that holds about 20 s of
// pieces. What the disk or a full queue refuses is counted and reported by the next write().
class TakeFileWriter
{
public:
    // Shown when samples of a take could not be saved (a full disk, a folder that cannot be written).
    static const juce::String notSavedNotice;

    explicit TakeFileWriter (WriterThread::Limits queueLimits = {});
    // Writes what is still queued first.
    ~TakeFileWriter();

    // The folder the next files go to, and the fields every description carries after "take".
    void setDestination (const juce::File& folder, const juce::NamedValueSet& extraFields);
    void setArtist (const juce::String& name);

    // True when the piece follows on in the file that is open for its take, and fits in it.
    bool continues (const Piece& piece) const;

    // Starts the file for a piece, under the folder's next free name. When the folder or the file
    // cannot be made, the piece and those after it are counted as not saved until the next open.
    void open (const Piece& piece, bool uncompressed);

    // Queues the piece's samples from quarter note 0 on. False when the queue had no room for
    // them, or when samples of earlier pieces have failed to reach the disk since the last false;
    // after either the next piece starts a new file.
    bool write (const Piece& piece);

    // Ends the current file: an empty one is deleted, any other gets its final description, which
    // says "ongoing" unless finished. (While the file is written, its description is rewritten
    // after every piece, as that of the take's last file.)
    void close (bool finished);

    // The WAV file being written, or none.
    juce::File currentFile() const;
    // The final descriptions written so far.
    const juce::Array<juce::File>& descriptionsWritten() const;

    // Samples of this writer's takes that did not reach the disk, counted as the disk or the queue
    // refused them. Never reset.
    int64_t samplesNotSaved() const noexcept { return notSaved.load(); }
    // Until everything queued so far is written: for the end of the program and for tests.
    void waitUntilWritten();

private:
    // What the message thread knows of the file being written.
    struct OpenFile
    {
        juce::File wav;
        uint32_t serial = 0;
        int32_t take = 0;
        int64_t nextExpected = 0;
        int64_t length = 0;
        bool floatSamples = false;
        bool refused = false;   // the queue refused a piece; the file ends before it
    };

    juce::File nextFreeWav (const juce::String& stem);
    // False when the queue had no room.
    bool queue (std::function<TakeFiles::Outcome()> work, uint32_t serial, double seconds = 0.0);
    // Writer thread: what the disk work did.
    void report (const TakeFiles::Outcome& outcome, uint32_t serial);
    // True once for every rise of the samples not saved.
    bool reportLoss();

    juce::File folder;
    juce::NamedValueSet extra;
    juce::String artist;
    std::optional<OpenFile> current;
    uint32_t serials = 0;
    juce::Array<juce::File> named;   // every file name this writer has chosen
    int64_t notSavedReported = 0;

    TakeFiles files;   // the writer thread's
    std::atomic<int64_t> notSaved { 0 };
    std::atomic<uint32_t> brokenSerial { 0 };
    mutable std::mutex describedLock;
    mutable juce::Array<juce::File> described, descriptions;

    WriterThread thread;   // last: it ends, with its queue written, before anything it uses
};

} // namespace ln
