/*
 * Runs the backup thread against a real lumenook-web process and a store folder, then lets a test
 * look at what was stored and answered. The constructor fixes the order: config file, web process,
 * settings with its address and token, and only then the account client and the sync that read
 * those settings. A pass first waits for the account details and then for the thread to end. Takes
 * are written as a WAV with a JSON description beside it, and answers are counted from the lines
 * the process printed.
 */
#include "tests/account/support/CloudStack.h"

#include "common/StrictJson.h"
#include "takes/JsonFile.h"
#include "takes/Songs.h"

namespace ln::test
{

CloudStack::CloudStack (juce::int64 quotaBytes)
{
    // The folder comes from the environment and outlives this object, so files of an earlier stack
    // could pass for this one's.
    clearStore();
    data.writeConfig (jsonObject ({
        { "token_sha256", juce::String (sha256Hex (token.toStdString())) },
        { "account", jsonObject ({ { "email", "ada@example.com" }, { "plan", "Keepsake 50" },
                                   { "quota_bytes", quotaBytes }, { "used_bytes", 0 } }) },
        { "store", jsonObject ({ { "url", store.url }, { "folder", store.folder.getFullPathName() }, { "secret", store.secret } }) },
    }));
    // The address is known only once this constructor returns, so the settings can be pointed at
    // the service no earlier.
    web = std::make_unique<WebProcess> (data.folder);
    settings.setWebBase (web->url ({}));
    settings.setAccountToken (token);
    takes.createDirectory();
    account = std::make_unique<AccountClient> (settings, "artist");
    sync = std::make_unique<CloudSync> (*account, takes);
}

bool CloudStack::signedIn()
{
    // The plan is empty until the details have arrived, and the config above gives the account
    // one.
    return lntest::runUntil ([this] { return account->details().plan.isNotEmpty(); }, 20000);
}

bool CloudStack::pass()
{
    if (! signedIn() || ! sync->startPass (false))
        return false;
    // Waits for both the thread to stop and the progress to settle. True means the pass ended, not
    // that it uploaded anything.
    return lntest::runUntil ([this] { return ! sync->isThreadRunning() && ! sync->progress().busy; }, 120000);
}

juce::var CloudStack::description (const juce::String& stem, const juce::String& songId, const juce::String& songName) const
{
    return jsonObject ({ { "take", 1 }, { "song", songId }, { "songName", songName }, { "session", "s-1" },
                         { "source", "link:ABCD2345" }, { "startSample", 0 }, { "startPpq", 0.0 }, { "startBar", 3 },
                         { "sampleRate", 48000.0 }, { "bpm", 120.0 }, { "lengthSamples", 4800 },
                         { "wav", stem + ".wav" }, { "ongoing", false } });
}

juce::File CloudStack::addTake (const juce::String& songFolder, const juce::String& stem, int samples, float level,
                                const juce::String& songId)
{
    const auto folder = songFolder.isEmpty() ? takes : takes.getChildFile (songFolder);
    folder.createDirectory();
    // A folder that already has an id keeps it, even when a later take is added with another one.
    if (songId.isNotEmpty() && ! folder.getChildFile (".song").exists())
        Songs (takes).writeSong ({ songId, folder, {}, 1.0 });
    const auto wav = folder.getChildFile (stem + ".wav");
    {
        // Noise under a tone, so FLAC cannot make the take much smaller than its samples.
        juce::Random noise (stem.hashCode64());
        // Seeded by the name, so the same stem and arguments give the same samples on each run.
        juce::AudioBuffer<float> audio (1, samples);
        // Tone and noise each reach half the level: at 0.25 they peak at 0.125 apiece, so their
        // sum stays within 0.25 and never clips.
        for (int i = 0; i < samples; ++i)
            audio.setSample (0, i, level * (0.5f * std::sin ((float) i * 0.05f) + 0.5f * (noise.nextFloat() * 2.0f - 1.0f)));
        // The writer owns the stream and finishes the file when the block ends, so the WAV is
        // complete before its description appears.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (wav), 48000.0, 1, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, samples);
    }
    writeJsonFile (wav.withFileExtension ("json"), description (stem, songId, songFolder), false);
    return wav;
}

juce::var CloudStack::askWeb (const juce::String& method, const juce::String& path, const juce::String& body, int& status) const
{
    return webRequestJson (method, web->url (path), body, "Content-Type: application/json\r\nAuthorization: Bearer " + token,
                           10000, status);
}

void CloudStack::control (const juce::String& path, const juce::var& body) const
{
    int status = 0;
    webRequestText ("POST", web->url (path), juce::JSON::toString (body, true), {}, 5000, status);
}

void CloudStack::cannedAnswer (const juce::String& path, int status, const juce::String& body, int times, bool silent) const
{
    control ("/test/answer", jsonObject ({ { "path", path }, { "status", status }, { "body", body },
                                           { "times", times }, { "silent", silent } }));
}

int CloudStack::answered (const juce::String& line) const
{
    // Every answer before this one is printed by the time this one is.
    int status = 0;
    // A new path for each call, so the sentinel line of an earlier call cannot end the wait too
    // soon.
    const auto mark = "/sentinel-" + juce::Uuid().toDashedString();
    webRequestText ("GET", web->url (mark), {}, {}, 5000, status);
    juce::StringArray lines;
    lines.addLines (juce::String (web->logHolding ("GET " + mark.toStdString() + " 404")));
    int count = 0;
    // Whole lines are compared, so a longer line that merely contains the wanted one does not
    // count.
    for (const auto& printed : lines)
        count += printed == line ? 1 : 0;
    return count;
}

void CloudStack::clearStore() const
{
    for (const auto& file : store.folder.findChildFiles (juce::File::findFiles, false))
        file.deleteFile();
}

juce::AudioBuffer<float> samplesOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // Not audio, or no such file: the result has no channels and no samples.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

} // namespace ln::test
