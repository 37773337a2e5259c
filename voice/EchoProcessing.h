#pragma once

#include "voice/CallLibrary.h"

namespace ln::call
{

// Echo cancellation and noise suppression for 48 kHz mono 10 ms frames.
std::unique_ptr<AudioProcessingModule> createEchoProcessing (const AudioProcessingModule::Options& options);

} // namespace ln::call
