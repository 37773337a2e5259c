#pragma once

#include "voice/CallLibrary.h"

#include <vector>

namespace ln::VoiceChat
{
// A 10 ms mono frame at 48 kHz, ready to be filled.
call::AudioFrame emptyCallFrame();

// Floats in -1..1 into the frame's 16-bit samples: times 32767, clamped.
void fillCallFrame (call::AudioFrame& frame, const float* samples) noexcept;

// The frame's samples back to floats: the frame's 16-bit samples with their channels folded into one.
void mixDownToMono (const call::AudioFrame& frame, std::vector<float>& mono);
} // namespace ln::VoiceChat
