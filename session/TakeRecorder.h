#pragma once

#include "engine/Engine.h"
#include "engine/PieceCutter.h"
#include "engine/TakePasses.h"
#include "relay/TakePieceMessage.h"
#include "takes/BoothTake.h"
#include "takes/PieceQueue.h"
#include "takes/SongChoice.h"
#include "takes/TakeFileWriter.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

namespace ln
{
// One take from the press of Record to the end of its last piece: the microphone blocks from the
// engine's tap are cut into quarter-note pieces, each written to the take's file, added to the
// passes, and turned into a message for the producer (or, in a cloud session, kept for upload).
class TakeRecorder
{
public:
    // pieceFormat is asked at every piece: what the producer takes may change while a take records.
    TakeRecorder (Engine& engine, SongChoice& songChoice, PieceQueue& queue, juce::File toSendFolder,
                  juce::String& takeNotice, std::function<wire::TakePieceFormat()> pieceFormat);

    // What a take needs to know of the session when it starts.
    struct Start
    {
        int takeNumber = 0;
        juce::String artistName;
        bool uncompressed = false;   // of the take's file
        // A cloud session's code: pieces are held for upload to its booth instead of queued for the producer.
        std::optional<juce::String> cloudCode;
        bool cloudBeatIsAudio = false;
    };

    void start (const Start& take);
    // The artist stopped (or the producer did): the next tick finishes the take.
    void requestStop();
    bool isRecording() const { return recording; }
    bool isEnding() const { return ending; }
    int takeNumber() const { return number; }
    // The take being recorded, 0 when none.
    int recordingTake() const { return recording ? number : 0; }
    int takesThisSession() const { return takesDone; }
    void newSession() { takesDone = 0; }
    // Of the take recording or last recorded.
    double recordedSeconds() const { return (double) recorded / engine.deviceRate.load(); }
    const TakePasses& passes() const { return takePasses; }

    // Tick steps: drain the tap into the cutter; finish a take that was asked to stop.
    // Returns true when a take finished and a cloud upload waits to be sent.
    void drain();
    bool finishIfEnding();

    static constexpr const char* lostWhileBehindNotice =
        "Part of this take was lost: the program fell behind while you sang. Recording goes on.";

private:
    void receive (Piece&& piece);
    void noticeLosses();
    wire::TakePieceFormat formatNow() const;
    void writeToDisk (const Piece& piece);
    void hand (juce::MemoryBlock message, int64_t identity);

    Engine& engine;
    SongChoice& songChoice;
    PieceQueue& queue;
    const juce::File toSendFolder;
    juce::String& takeNotice;
    const std::function<wire::TakePieceFormat()> pieceFormat;

    std::unique_ptr<PieceCutter> cutter;
    TakeFileWriter writer;
    TakePasses takePasses;
    std::optional<BoothTake> boothTake;
    Start current;
    int number = 0;
    uint32_t takeKey = 0;
    int32_t sequence = 0;
    int64_t dropsSeen = 0, notSavedSeen = 0;
    bool recording = false, ending = false;
    int takesDone = 0;
    juce::int64 recorded = 0;
    TakeTap::Block block;
};
} // namespace ln
