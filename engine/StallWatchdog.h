#pragma once

#include <optional>

namespace ln
{

// Notices a beat stream whose messages keep coming but yield no audio (for example Opus packets whose
// start message was lost), so the producer can be asked to restart it. Time is given, in milliseconds,
// by the caller. Takes no lock: its owner serialises every call (the controller's beat mutex).
class StallWatchdog
{
public:
    static constexpr double messageGapMs = 250.0;      // a pause longer than this starts the wait afresh
    static constexpr double silentLimitMs = 500.0;
    static constexpr double requestSpacingMs = 1000.0;

    // Called after every decoded beat message; true when a restart request is due now.
    bool restartDue (bool producedAudio, bool startMessage, double nowMs) noexcept;
    // A restart was asked for on other grounds; the next one waits its spacing from this.
    void noteRequest (double nowMs) noexcept { lastRequest = nowMs; }

private:
    std::optional<double> silentSince;
    std::optional<double> previousMessage;
    std::optional<double> lastRequest;
};

} // namespace ln
