#pragma once

#include "account/AccountClient.h"
#include "app/AudioDevices.h"
#include "app/SettingsStore.h"
#include "engine/BeatCondition.h"
#include "engine/Engine.h"
#include "engine/LiveBeat.h"
#include "engine/PeakMap.h"
#include "engine/StoredBeatFeeder.h"
#include "engine/VoiceBridge.h"
#include "relay/RelayClient.h"
#include "session/BoothLookup.h"
#include "session/Invites.h"
#include "session/ProducerLink.h"
#include "session/SessionRules.h"
#include "session/TakeRecorder.h"
#include "takes/BoothTakeSender.h"
#include "takes/PieceQueue.h"
#include "takes/SongChoice.h"
#include "ui/ArtistView.h"
#include "ui/ViewValues.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>

// The controller: owns every long-lived object of a running program, wires them together and runs
// the 20-per-second tick. The rules each step applies live in classes of their own.
class MainComponent : public juce::Component, private juce::Timer, private juce::ChangeListener
{
public:
    MainComponent();
    ~MainComponent() override;

    void connect (const juce::String& code);
    void leave();
    void toggleRecording();
    void useSong (ln::Songs::Song song, bool renamable);
    void nameSong (const juce::String& name);
    void openAudio (bool micAllowed);

    // The desktop switched between light and dark.
    void paletteChanged();

    void resized() override;

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void wireRelay();
    void wireProducer();
    void wireView();
    void applyStoredSettings();

    void startLiveSession();
    void startCloudSession (const ln::BoothAnswer& answer);
    void resetSessionState();
    void closeRelay();
    void applyBoothAnswer (const juce::String& code, const ln::BoothAnswer& answer);
    void decideSong (const juce::String& key, const juce::String& name);

    void handleRelayError (const juce::String& message, bool fatal);
    void receiveBeat (const void* data, size_t size, ln::BeatPath path);
    void sendToProducer (const juce::MemoryBlock& message);
    void requestTransport (bool play);
    void playStoredBeat();
    void stopStoredBeat();

    void feedLatency();
    void rejoinIfDown();
    void pollInvites();
    void decideSongWhenDue (double nowMs);
    void drawMainMixPeaks();
    void addToMainMixPeaks (const ln::Piece& piece);
    void feedStoredBeat (double nowMs);
    void wireTakes();
    void wireSongs();
    void whenNoTake (std::function<void()> songChoice);
    void fillSongValues (ln::ViewState& s);
    void sendPieces();
    void fillTakeValues (ln::ViewState& s);
    void reportBeatCondition (double nowMs);
    void pushViewState (double nowMs);
    void fillDeviceValues (ln::ViewState& s);
    void fillBeatValues (ln::ViewState& s, double nowMs);
    void fillProducerValues (ln::ViewState& s);
    bool isIdle() const;
    double barLengthPpq() const;

    juce::AudioDeviceManager deviceManager;
    ln::VoiceBridge voiceBridge { "producer" };
    Engine engine { voiceBridge };
    ln::SettingsStore settings;

    juce::String sessionCode, sessionNotice, audioNotice, timingNotice, takeNotice, artistName;
    ln::AudioDevices audioDevices { deviceManager, settings, audioNotice };

    // Serialises the message side of the beat decoder and the beat buffer across threads.
    std::mutex beatMutex;
    ln::LiveBeat liveBeat { engine.beatBuffer, engine.deviceRate };
    ln::StoredBeatFeeder storedBeatFeeder;
    ln::BeatCondition beatCondition;

    ln::SessionLoading loading;
    bool live = false, established = false;
    ln::RejoinSchedule rejoin;
    ln::BeatQualityControl beatQuality;

    ln::PeakMap mainMixPeaks;
    ln::TrackLevelHistory trackLevels;
    double lastBpm = 120.0;
    int lastNumerator = 4, lastDenominator = 4, peakChanges = 0;

    ln::AccountClient account { settings, "artist" };
    ln::Invites invites { account };

    // The cloud session: a stored beat played here instead of a live producer.
    std::shared_ptr<const ln::StoredBeat> storedBeat;
    juce::String storedBeatCode;
    bool storedBeatIsAudio = false;
    bool resumeStoredBeat = false;

    ln::Songs songs { ln::Songs::defaultTakesFolder() };
    ln::SongChoice songChoice { songs };
    int startBar = 1;

    // Turns false when the controller starts to die, so late results do nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    juce::ThreadPool pool { 1 };

    // The song sheet: closed, offering the song used before with this session, or asking for a name.
    ln::SongSheetMode songSheetMode = ln::SongSheetMode::closed;
    // A song chosen while a take records waits for the take to end; a later choice replaces it.
    std::function<void()> deferredSongChoice;

    ln::PieceQueue pieceQueue;
    ln::TakeRecorder takes { engine, songChoice, pieceQueue, ln::toSendFolderOf (songs.takesFolder()), takeNotice };
    ln::BoothTakeSender boothTakes { ln::toSendFolderOf (songs.takesFolder()), pool };

    ln::ArtistView view;
    ln::RelayClient relay { "artist" };
    ln::ProducerLink producer { relay };

    int ticks = 0;
    double playbackStartPpq = 0.0;
    ln::values::MeterLevel micMeter;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};
