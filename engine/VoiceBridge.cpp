/*
 * Stores the remote identity and raises shared peak meters by compare-and-swap, so a higher
 * concurrent peak survives.
 */
#include "engine/VoiceBridge.h"

namespace ln
{

VoiceBridge::VoiceBridge (juce::String identity) : remoteIdentity (std::move (identity)) {}

void raisePeak (std::atomic<float>& meter, float value) noexcept
{
    auto current = meter.load();
    while (value > current && ! meter.compare_exchange_weak (current, value)) {}
}

} // namespace ln
