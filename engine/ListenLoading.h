#pragma once

#include "engine/Listen.h"
#include "engine/TakePasses.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace ln
{

// The most of one take file that is heard back: two hours at 48 kHz.
constexpr int64_t longestListenedFile = 345'600'000;

// A pass of a take from its files on disk, a tempo entry for each file that reads, clicking along;
// nothing when no file reads. Each file plays at the device's rate whatever rate it was written at.
std::unique_ptr<Listen> listenToPass (const TakePasses::Pass& pass);

// A take from the cloud, from its downloaded bytes: at most half an hour of it, brought to the device
// rate, without clicks, its position counted in seconds; nothing when the bytes are not such audio.
std::unique_ptr<Listen> listenToCloudTake (const juce::MemoryBlock& bytes, double deviceRate);

} // namespace ln
