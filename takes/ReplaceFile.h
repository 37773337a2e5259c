#pragma once

#include <juce_core/juce_core.h>

namespace ln
{

// Writes the bytes through a temporary file that then replaces the target, so a full disk or a
// crash leaves either the earlier file whole or no file under that name. The temporary file is
// hidden, so scans that skip hidden files never pick up one a crash left behind. False when the
// bytes did not all reach the disk. Without sync the bytes are handed to the operating system but
// not waited for: a killed program still leaves them, a power cut may not.
bool replaceFileWith (const juce::File& file, const juce::MemoryBlock& bytes, bool sync = true);

} // namespace ln
