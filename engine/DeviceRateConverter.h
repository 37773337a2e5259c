#pragma once

#include "engine/Piece.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ln
{

// Brings a stream of pieces to the output device's rate with Catmull-Rom interpolation. Output sample k
// sits at source position k × source / device rate, two source samples late, so each output sample
// needs only source samples that have already arrived; the last four source samples of each channel
// carry over to the next contiguous piece. A piece that does not follow on restarts the history.
// Takes no lock: its owner serialises every call (the controller's beat mutex).
class DeviceRateConverter
{
public:
    static constexpr int historyLength = 4;

    // The piece at the device rate: zero or one piece. A piece already at that rate passes through unchanged.
    std::optional<Piece> convert (Piece piece, double deviceRate);

private:
    bool follows (const Piece& piece, int64_t sourceRate, int64_t targetRate) const noexcept;
    void restartHistory (const Piece& piece, int64_t sourceRate, int64_t targetRate);
    Piece resample (const Piece& piece, int64_t first, int64_t end);
    void keepHistory (const Piece& piece);

    bool valid = false;
    int64_t source = 0;
    int64_t target = 0;
    int64_t nextStart = 0;
    std::vector<std::array<float, historyLength>> history;
    std::vector<float> extended;   // scratch: one channel of source with its history in front
};

} // namespace ln
