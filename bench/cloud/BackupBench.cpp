// Measures the cloud backup against nginx and lumenook-web on 127.0.0.1 (run under
// tests/support/with-nginx, as bench/cloud/measure-backup does):
//   backup.first_pass_mb_per_s      MB of take WAVs backed up per second by a first pass (encoding included)
//   backup.first_pass_rss_above_idle_mb  the program's peak resident memory during that pass, above idle
//   backup.cost_vs_curl             the upload path (announce, streamed PUT, confirm) of the pass's FLAC
//                                   and JSON files, over curl PUTting the same bytes through the same
//                                   kind of signed addresses in one process
//   backup.first_pass_vs_curl       the whole first pass over that curl time
//   backup.incremental_pass_ms      a second pass over many takes with one description changed
//   backup.incremental_vs_first_pass_percent  that pass over the first pass of those takes
// Usage: cloud-backup-bench [TAKES] [TAKE_MB] [INCREMENTAL_TAKES]   (default 200, 10, 1000)

#include "account/CloudService.h"
#include "bench/Metric.h"
#include "takes/JsonFile.h"
#include "tests/account/support/CloudStack.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using namespace ln;

constexpr int bytesPerSample = 3;

double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

// A line of /proc/self/status in kB.
double statusKb (const char* key)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith (key))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();
    return -1.0;
}

// Peak resident memory counts from here on.
void resetPeakMemory() { juce::File ("/proc/self/clear_refs").replaceWithText ("5"); }

bool fail (const char* why)
{
    std::fprintf (stderr, "cloud-backup-bench: %s\n", why);
    return false;
}

struct TimedPass
{
    double seconds = -1.0;
    bool ok = false;
};

TimedPass timedPass (test::CloudStack& stack, int expectedTakes)
{
    const auto start = nowSeconds();
    const auto ran = stack.pass();
    const auto seconds = nowSeconds() - start;
    const auto progress = stack.sync->progress();
    return { seconds, ran && ! progress.failed && progress.takesBackedUp == expectedTakes };
}

// The same files PUT by one curl process, each through a signed address of its own.
double curlSeconds (test::CloudStack& stack, const juce::Array<juce::File>& files)
{
    juce::StringArray config;
    for (const auto& file : files)
    {
        int status = 0;
        const auto body = "{\"name\":\"curl-" + file.getFileName() + "\",\"size\":" + juce::String (file.getSize()) + "}";
        const auto offer = stack.askWeb ("POST", "/api/cloud/upload", body, status);
        if (status != 200)
            return -1.0;
        config.add ("upload-file = \"" + file.getFullPathName() + "\"");
        config.add ("url = \"" + offer["url"].toString() + "\"");
        config.add ("output = \"/dev/null\"");
    }
    juce::TemporaryFile list (".curlrc");
    list.getFile().replaceWithText (config.joinIntoString ("\n") + "\n");
    juce::ChildProcess curl;
    const auto start = nowSeconds();
    if (! curl.start (juce::StringArray { "curl", "-s", "-f", "-H", "Expect:", "-K", list.getFile().getFullPathName() }))
        return -1.0;
    curl.readAllProcessOutput();
    const auto seconds = nowSeconds() - start;
    return curl.getExitCode() == 0 ? seconds : -1.0;
}

// Our upload path for the same files, under other names.
double uploadSeconds (test::CloudStack& stack, const juce::Array<juce::File>& files)
{
    const cloud::Service service (stack.account->credentials());
    const auto start = nowSeconds();
    for (const auto& file : files)
    {
        juce::FileInputStream in (file);
        if (service.upload ("again-" + file.getFileName(), in, file.getSize()) != cloud::Service::Upload::done)
            return -1.0;
    }
    return nowSeconds() - start;
}

// The copies made for the comparison would otherwise double the store on disk.
void removeCopies (const test::CloudStack& stack, const juce::String& prefix)
{
    for (const auto& file : stack.store.folder.findChildFiles (juce::File::findFiles, false, prefix + "*"))
        file.deleteFile();
}

bool measureFirstPass (int takes, double takeMb)
{
    test::CloudStack stack ((juce::int64) 1 << 42);
    if (! stack.store.running())
        return fail ("run under tests/support/with-nginx");
    const auto samples = (int) (takeMb * 1.0e6 / bytesPerSample);
    double wavBytes = 0.0;
    for (int i = 1; i <= takes; ++i)
        wavBytes += (double) stack.addTake ("Song " + juce::String (i % 7), "take-" + juce::String (i) + "-bar1", samples, 0.1f).getSize();
    if (! stack.signedIn())
        return fail ("the account did not sign in");

    const auto idleKb = statusKb ("VmRSS:");
    resetPeakMemory();
    const auto pass = timedPass (stack, takes);
    const auto peakKb = statusKb ("VmHWM:");
    if (! pass.ok || pass.seconds <= 0.0 || idleKb < 0.0 || peakKb < idleKb)
        return fail ("the first pass did not back every take up, or memory could not be read");

    const auto uploaded = stack.store.folder.findChildFiles (juce::File::findFiles, false);
    const auto curl = curlSeconds (stack, uploaded);
    removeCopies (stack, "curl-");
    const auto ours = uploadSeconds (stack, uploaded);
    removeCopies (stack, "again-");
    if (curl <= 0.0 || ours <= 0.0)
        return fail ("curl or the upload path did not store every file");

    return bench::printMetric ({ "backup.first_pass_mb_per_s", wavBytes / 1.0e6 / pass.seconds, "MB/s" })
        && bench::printMetric ({ "backup.first_pass_rss_above_idle_mb", (peakKb - idleKb) / 1024.0, "MB" })
        && bench::printMetric ({ "backup.cost_vs_curl", ours / curl, "ratio", 2 })
        && bench::printMetric ({ "backup.first_pass_vs_curl", pass.seconds / curl, "ratio", 2 });
}

bool measureIncrementalPass (int takes)
{
    test::CloudStack stack ((juce::int64) 1 << 42);
    juce::Array<juce::File> wavs;
    for (int i = 1; i <= takes; ++i)
        wavs.add (stack.addTake ("Song " + juce::String (i % 20), "take-" + juce::String (i) + "-bar1", 48000, 0.1f));
    const auto first = timedPass (stack, takes);
    if (! first.ok || ! timedPass (stack, takes).ok)   // the second learns the cloud's upload times
        return fail ("the first passes over the small takes did not back every take up");

    const auto changed = wavs[takes / 2].withFileExtension ("json");
    auto description = readJsonFile (changed);
    description.getDynamicObject()->setProperty ("bpm", 101.0);
    writeJsonFile (changed, description, false);
    const auto incremental = timedPass (stack, takes);
    if (! incremental.ok || incremental.seconds > first.seconds * 10.0)
        return fail ("the incremental pass failed");

    return bench::printMetric ({ "backup.incremental_pass_ms", incremental.seconds * 1000.0, "ms" })
        && bench::printMetric ({ "backup.incremental_vs_first_pass_percent", 100.0 * incremental.seconds / first.seconds, "%", 2, 100.0 * 10.0 });
}
} // namespace

int main (int argc, char** argv)
{
    const auto takes = argc > 1 ? std::atoi (argv[1]) : 200;
    const auto takeMb = argc > 2 ? std::atof (argv[2]) : 10.0;
    const auto incrementalTakes = argc > 3 ? std::atoi (argv[3]) : 1000;
    if (takes < 1 || takeMb <= 0.0 || incrementalTakes < 2)
        return fail ("usage: cloud-backup-bench [TAKES] [TAKE_MB] [INCREMENTAL_TAKES]"), 2;
    return measureFirstPass (takes, takeMb) && measureIncrementalPass (incrementalTakes) ? 0 : 1;
}
