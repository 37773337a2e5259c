#pragma once

#include "app/CredentialStore.h"

#include <juce_data_structures/juce_data_structures.h>

namespace ln
{

// The program's persistent settings: one XML properties file with typed accessors.
// Keys whose loss would hurt (identity, session, devices, latency, take numbers) are
// saved the moment they are written; the rest ride on the file's 3-second autosave and
// the save at destruction. The account token is kept in the credential store instead.
// Message thread only.
class SettingsStore
{
public:
    // ~/.config/Lumenook/Lumenook Artist.settings (or under $XDG_CONFIG_HOME).
    static juce::File defaultFile();
    static juce::PropertiesFile::Options options();

    explicit SettingsStore (const juce::File& file = defaultFile());

    bool tracksOpen() const;
    void setTracksOpen (bool open);

    bool metronome() const;
    void setMetronome (bool on);

    double metronomeLevel() const;
    void setMetronomeLevel (double level);

    bool countIn() const;
    void setCountIn (bool on);

    // false: lossless FLAC 24-bit takes; true: uncompressed 32-bit float.
    bool takesUncompressed() const;
    void setTakesUncompressed (bool uncompressed);

    // Always in the form cleanName gives; defaults to the logon name.
    juce::String artistName() const;
    void setArtistName (const juce::String& name);

    // 32 lowercase hexadecimal digits, made on the first start.
    juce::String installId() const;

    juce::String sessionCode() const;
    // Also forgets the producerHost key of older versions.
    void setSessionCode (const juce::String& code);

    // The audio device manager's state as XML text; empty until it has one, and when it is not
    // XML the reader can take. A settings file it cannot take is read as an empty store.
    juce::String audioDevices() const;
    void setAudioDevices (const juce::String& stateXml);

    juce::String latencyDevice() const;
    int latencySamples() const;
    void setLatency (const juce::String& deviceIdentity, int samples);

    int lastTake() const;
    void setLastTake (int takeNumber);

    juce::String relayAddress() const;
    void setRelayAddress (const juce::String& address);

    juce::String webBase() const;
    void setWebBase (const juce::String& address);

    juce::String accountToken();
    void setAccountToken (const juce::String& token);
    void removeAccountToken();

private:
    void saveNow();
    void setText (const char* key, const juce::String& value);
    void makeInstallIdIfMissing();
    void moveTokenOutOfFile();

    juce::PropertiesFile file;
    CredentialStore credentials;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};

} // namespace ln
