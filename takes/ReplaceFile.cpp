#include "takes/ReplaceFile.h"

namespace ln
{

bool replaceFileWith (const juce::File& file, const juce::MemoryBlock& bytes, bool sync)
{
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        // Unbuffered: one write, so a disk that fills part-way shows as a short write.
        juce::FileOutputStream out (temporary.getFile(), 0);
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return false;

        // On the disk before the rename makes it the real file.
        if (sync)
            out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace ln
