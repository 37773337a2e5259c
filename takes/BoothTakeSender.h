#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace ln
{

// One upload of a file of a cloud-session take, blocking: run it on a pool thread. The file's
// name gives the session code (up to the first "-") and the name the service keeps (the rest).
// It announces the file, PUTs its bytes to the address the service hands out and reports them
// done. Returns the status of the announcement unless that was 200, then 0 when the bytes were
// refused or the address handed out is plain http:// beyond this machine, else the status of the
// report; 0 also when no answer came or the file was unreadable.
int uploadBoothTake (const juce::File& file, const juce::String& webBase);

// Uploads the files that cloud-session takes leave in the to-send folder, one at a time, also
// those left by earlier runs. A file stays until the service accepts it (200) or refuses it for
// good, the cloud session having closed (404) or having no room (507); any other outcome, no
// connection included, tries it again 30 s later. Message thread; only the upload runs on the pool.
class BoothTakeSender
{
public:
    static const juce::String closedNotice;
    static constexpr int64_t retryDelayMs = 30000;

    // Milliseconds of a clock that never goes back.
    using Clock = std::function<int64_t()>;
    static int64_t systemClock();

    // Uploads run on the pool; their results come back on the message thread, and never after
    // the sender is gone.
    BoothTakeSender (juce::File toSendFolder, juce::ThreadPool& pool, Clock clock = systemClock);
    ~BoothTakeSender();

    std::function<void (const juce::String&)> showNotice;

    // Every 2 s: unless an upload runs or a retry is not due yet, lists the waiting files and
    // uploads the first. Files still named ".partial", and hidden ones, are not waiting.
    void sendBoothTakes (const juce::String& webBase);

    // A take's files were just written: the next scan uploads without waiting for a retry.
    void sendSoon() { nextUploadMs = 0; }

    bool isUploading() const { return busy; }
    // As the last scan found them, less those settled since.
    int filesWaiting() const { return waiting.size(); }
    // The takes those files belong to: a take may have several audio parts.
    int takesWaiting() const;

private:
    void uploadFinished (const juce::File& file, int result);

    const juce::File folder;
    juce::ThreadPool& pool;
    const Clock clock;
    const std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    juce::Array<juce::File> waiting;
    bool busy = false;
    int64_t nextUploadMs = 0;
};

} // namespace ln
