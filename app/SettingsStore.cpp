#include "app/SettingsStore.h"

#include "app/NameRule.h"
#include "common/Utf8Text.h"

#include <random>

namespace ln
{

namespace
{
namespace key
{
constexpr const char *tracksOpen = "tracksOpen", *metronome = "metronome", *metronomeLevel = "metronomeLevel",
                      *countIn = "countIn", *takesUncompressed = "takesUncompressed", *artistName = "artistName",
                      *installId = "installId", *sessionCode = "sessionCode", *producerHost = "producerHost",
                      *audioDevices = "audioDevices", *latencyDevice = "latencyDevice",
                      *latencySamples = "latencySamples", *lastTake = "lastTake", *relayAddress = "relayAddress",
                      *webBase = "webBase", *accountToken = "accountToken";
}

constexpr juce::int64 largestSettingsFile = 1 << 20;

// juce::XmlDocument loops for ever on a processing instruction ("<?...?>") followed by text inside an
// element, reads past the end of ill-formed UTF-8, and reads a file whole. The program writes none of
// these, and no instruction beyond the file's first line.
bool isSafeXml (const juce::String& text, int from)
{
    return text.indexOf (from, "<?") < 0;
}

bool isSafeSettingsFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (file.getSize() > largestSettingsFile || ! file.loadFileAsData (bytes))
        return false;
    const auto* text = static_cast<const char*> (bytes.getData());
    return isWellFormedUtf8 (text, bytes.getSize())
           && isSafeXml (juce::String::fromUTF8 (text, (int) bytes.getSize()), 1);
}

// A settings file that the XML reader could choke on is unreadable: it goes, and the store starts empty.
const juce::File& readableOrGone (const juce::File& file)
{
    if (file.existsAsFile() && ! isSafeSettingsFile (file))
        file.deleteFile();
    return file;
}

const juce::String defaultRelayAddress = "wss://relay.lumenook.app";
const juce::String defaultWebBase = "https://lumenook.app";

// A random (version 4) UUID without dashes. The bytes come from the operating system's
// random source rather than a time-seeded generator, so two installs never collide by clock.
juce::String makeInstallId()
{
    std::random_device source;
    std::uniform_int_distribution<int> byte (0, 255);
    juce::uint8 bytes[16];

    for (auto& b : bytes)
        b = (juce::uint8) byte (source);

    bytes[6] = (juce::uint8) ((bytes[6] & 0x0f) | 0x40);
    bytes[8] = (juce::uint8) ((bytes[8] & 0x3f) | 0x80);
    return juce::String::toHexString (bytes, (int) sizeof (bytes), 0);
}
} // namespace

juce::File SettingsStore::defaultFile()
{
    // JUCE's own default on Linux is ~/Lumenook; settings belong under the XDG config folder.
    const auto o = options();
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (o.folderName)
        .getChildFile (o.applicationName + "." + o.filenameSuffix);
}

juce::PropertiesFile::Options SettingsStore::options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Lumenook Artist";
    o.folderName = "Lumenook";
    o.filenameSuffix = "settings";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

SettingsStore::SettingsStore (const juce::File& settingsFile) : file (readableOrGone (settingsFile), options())
{
    makeInstallIdIfMissing();
    moveTokenOutOfFile();
}

void SettingsStore::saveNow() { file.saveIfNeeded(); }

// The properties file parses every value as XML when it saves; a value that would hang it goes
// back to its default instead.
void SettingsStore::setText (const char* key, const juce::String& value)
{
    if (isSafeXml (value, 0))
        file.setValue (key, value);
    else
        file.removeValue (key);
}

void SettingsStore::makeInstallIdIfMissing()
{
    if (installId().isNotEmpty())
        return;

    file.setValue (key::installId, makeInstallId());
    saveNow();
}

// Older versions kept the token in the clear in this file. It leaves the file even when no
// credential store answers: then it lasts for this run only, and the person signs in again.
void SettingsStore::moveTokenOutOfFile()
{
    if (! file.containsKey (key::accountToken))
        return;

    if (const auto token = file.getValue (key::accountToken); token.isNotEmpty())
        credentials.store (token);

    file.removeValue (key::accountToken);
    saveNow();
}

bool SettingsStore::tracksOpen() const { return file.getBoolValue (key::tracksOpen, false); }
void SettingsStore::setTracksOpen (bool open) { file.setValue (key::tracksOpen, open); }

bool SettingsStore::metronome() const { return file.getBoolValue (key::metronome, true); }
void SettingsStore::setMetronome (bool on) { file.setValue (key::metronome, on); }

double SettingsStore::metronomeLevel() const { return file.getDoubleValue (key::metronomeLevel, 0.45); }
void SettingsStore::setMetronomeLevel (double level) { file.setValue (key::metronomeLevel, level); }

bool SettingsStore::countIn() const { return file.getBoolValue (key::countIn, true); }
void SettingsStore::setCountIn (bool on) { file.setValue (key::countIn, on); }

bool SettingsStore::takesUncompressed() const { return file.getBoolValue (key::takesUncompressed, false); }
void SettingsStore::setTakesUncompressed (bool uncompressed) { file.setValue (key::takesUncompressed, uncompressed); }

juce::String SettingsStore::artistName() const
{
    return cleanName (file.getValue (key::artistName, juce::SystemStats::getLogonName()));
}

void SettingsStore::setArtistName (const juce::String& name) { setText (key::artistName, cleanName (name)); }

juce::String SettingsStore::installId() const { return file.getValue (key::installId); }

juce::String SettingsStore::sessionCode() const { return file.getValue (key::sessionCode); }

void SettingsStore::setSessionCode (const juce::String& code)
{
    setText (key::sessionCode, code);
    file.removeValue (key::producerHost);
    saveNow();
}

juce::String SettingsStore::audioDevices() const
{
    const auto state = file.getValue (key::audioDevices);
    return isSafeXml (state, 0) ? state : juce::String();
}

void SettingsStore::setAudioDevices (const juce::String& stateXml)
{
    setText (key::audioDevices, stateXml);
    saveNow();
}

juce::String SettingsStore::latencyDevice() const { return file.getValue (key::latencyDevice); }
int SettingsStore::latencySamples() const { return file.getIntValue (key::latencySamples, 0); }

void SettingsStore::setLatency (const juce::String& deviceIdentity, int samples)
{
    setText (key::latencyDevice, deviceIdentity);
    file.setValue (key::latencySamples, samples);
    saveNow();
}

int SettingsStore::lastTake() const { return file.getIntValue (key::lastTake, 0); }

void SettingsStore::setLastTake (int takeNumber)
{
    file.setValue (key::lastTake, takeNumber);
    saveNow();
}

juce::String SettingsStore::relayAddress() const { return file.getValue (key::relayAddress, defaultRelayAddress); }
void SettingsStore::setRelayAddress (const juce::String& address) { setText (key::relayAddress, address); }

juce::String SettingsStore::webBase() const { return file.getValue (key::webBase, defaultWebBase); }
void SettingsStore::setWebBase (const juce::String& address) { setText (key::webBase, address); }

juce::String SettingsStore::accountToken() { return credentials.read(); }
void SettingsStore::setAccountToken (const juce::String& token) { credentials.store (token); }
void SettingsStore::removeAccountToken() { credentials.remove(); }

} // namespace ln
